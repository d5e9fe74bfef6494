#!/usr/bin/env python3
"""Writes small seed inputs for the fuzz targets.

    make_seeds.py CONFIG_DIR ASSET_DIR GAME_DIR [NET_DIR [REPLAY_DIR [SNAPSHOT_DIR]]]

CONFIG_DIR gets the default settings file and a few short or odd ones;
ASSET_DIR gets tiny bitmaps of the game (those below 4 KB) and a few short
WAV files made here, so that the seeds stay within the fuzzers' -max_len;
NET_DIR gets one valid network message of each kind; REPLAY_DIR a few
replays (a first byte of 1: chunks after a good header; 0: a whole file);
SNAPSHOT_DIR a few changes to the fuzzer's own snapshot of a busy match (a
first byte of 1) and the start of a bare one (0).
"""
import io
import os
import shutil
import struct
import sys
import wave
import zlib

DEFAULT_CONFIG = [276, 275, 273, 274, 305, 97, 100, 119, 115, 102, 106, 108, 105, 107, 104,
                  260, 262, 264, 261, 256, 1, 1, 80, 1, 10, 100, 400, 150, 500, 200, 4, 3, 2, 0, 0,
                  0,  # the CPU level, after the 140 bytes of the older layout
                  1]  # the sound switch


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def wav_bytes(rate, width, channels, frames):
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        peak = (1 << (8 * width - 1)) - 1
        samples = bytearray()
        for i in range(frames * channels):
            v = peak // 2 if (i // 8) % 2 else -peak // 2
            if width == 1:
                samples += struct.pack("<B", (v + 128) & 0xFF)
            else:
                samples += struct.pack("<h", v)
        w.writeframes(bytes(samples))
    return buf.getvalue()


def bmp_bytes(w, h, colour):
    row = bytes(colour) * w
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * h
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


NET_VERSION = 6
NET_FRAME = 9


def net_message(kind, payload):
    # A frame's length is its datagram's; every other kind says its own.
    if kind == NET_FRAME:
        return b"VN" + bytes([NET_VERSION, kind]) + payload
    return b"VN" + bytes([NET_VERSION, kind]) + struct.pack("<H", len(payload)) + payload


def net_seeds(net_dir):
    os.makedirs(net_dir, exist_ok=True)
    counts = struct.pack("<6H", 3, 2, 2, 3, 2, 2)
    facts = counts + struct.pack("<9I", *range(1, 10))
    settings = struct.pack("<16i", 1, 1, 80, 1, 10, 100, 400, 150, 500, 200, 4, 2, 2, 0, 0, 0)
    # A frame: tick 80 (one byte), the masks (acks of machines 0 and 2, a run of machine 1), the
    # acks, the run (3 ticks, 2 slots) from tick 81.
    frame = bytes([80, 0x25, 0xFF, 0x02, 0x22, 0x01, 1, 0, 0x31, 4, 16, 0])
    messages = {
        "challenge": net_message(1, struct.pack("<Q", 0x1122334455667788)),
        "hello": net_message(2, bytes([1]) + facts + struct.pack("<Q", 42)),
        "welcome": net_message(3, bytes([1]) + facts),
        "refuse": net_message(4, bytes([1, 4])),
        "lobby": net_message(5, bytes([2])),
        "ping": net_message(6, struct.pack("<I", 1234)),
        "pong": net_message(7, struct.pack("<I", 1234)),
        "start": net_message(8, struct.pack("<QBB", 99, 2, 2) + bytes([0, 1, 255, 255]) + counts + settings),
        "frame": net_message(9, frame),
        "handover": net_message(10, bytes([1]) + struct.pack("<I", 70) + bytes([3])),
        "notice": net_message(11, bytes([2, 4])),
        "hash": net_message(12, bytes([1]) + struct.pack("<IQ", 49, 0x1234567890)),
        "desync": net_message(13, struct.pack("<I", 49)),
        "leave": net_message(14, bytes([1])),
    }
    # Watching and coming back.
    def watch(kind, payload):
        return b"VW" + bytes([2, kind]) + struct.pack("<H", len(payload)) + payload
    messages.update({
        "watch-hello": watch(1, facts + struct.pack("<Q", 42)),
        "watch-shot": watch(2, struct.pack("<IIIB", 900, 20, 0, 0) + b"VS\x01" + bytes(17)),
        "watch-ticks": watch(3, struct.pack("<IB", 901, 2) + bytes([1, 0, 0, 0, 0x21, 0, 0, 0, 2, 0, 2, 4])),
        "watch-token": watch(4, bytes([1]) + struct.pack("<Q", 0xFEED)),
        "watch-rejoin": watch(5, facts + struct.pack("<QQB", 42, 0xFEED, 1)),
        "watch-welcome": watch(6, bytes([1, 2, 0, 1, 255, 255, 3]) + struct.pack("<4I", 0xFFFFFFFF, 455, 0, 0)),
        "watch-ready": watch(7, b""),
        "watch-back": watch(8, bytes([1]) + struct.pack("<I", 1200)),
    })
    for name, data in messages.items():
        write(os.path.join(net_dir, name), data)


def main():
    config_dir, asset_dir, game_dir = sys.argv[1:4]
    os.makedirs(config_dir, exist_ok=True)
    os.makedirs(asset_dir, exist_ok=True)
    full = struct.pack("<%di" % len(DEFAULT_CONFIG), *DEFAULT_CONFIG)
    write(os.path.join(config_dir, "default"), full)
    write(os.path.join(config_dir, "older"), full[:140])
    write(os.path.join(config_dir, "with-level"), full[:144])
    write(os.path.join(config_dir, "short"), full[:90])
    write(os.path.join(config_dir, "extremes"), struct.pack("<37i", *([-1] * 20 + [0x7FFFFFFF] * 17)))
    gfx = os.path.join(game_dir, "gfx")
    for name in sorted(os.listdir(gfx)):
        path = os.path.join(gfx, name)
        if name.endswith(".bmp") and os.path.getsize(path) <= 4096:
            shutil.copy(path, os.path.join(asset_dir, name))
    write(os.path.join(asset_dir, "tiny.bmp"), bmp_bytes(3, 2, (255, 0, 255)))
    write(os.path.join(asset_dir, "mono16.wav"), wav_bytes(22050, 2, 1, 200))
    write(os.path.join(asset_dir, "stereo8.wav"), wav_bytes(11025, 1, 2, 150))
    if len(sys.argv) > 4:
        net_seeds(sys.argv[4])
    if len(sys.argv) > 5:
        replay_seeds(sys.argv[5])
    if len(sys.argv) > 6:
        snapshot_seeds(sys.argv[6])


def snapshot_seeds(snapshot_dir):
    os.makedirs(snapshot_dir, exist_ok=True)
    write(os.path.join(snapshot_dir, "whole"), b"\x01")
    # A bonus kind, a figure's field and a bomb's, far apart in the bytes.
    write(os.path.join(snapshot_dir, "changed"), b"\x01" + struct.pack("<HBHBHB", 40, 2, 300, 1, 700, 4))
    write(os.path.join(snapshot_dir, "cut"), b"\x01" + bytes([200]))
    write(os.path.join(snapshot_dir, "bare"), b"\x00VS\x01" + bytes([2, 2, 160, 1, 2, 20, 200, 6]))


def replay_chunk(first, frames, end_hash, round_ends=()):
    packed = zlib.compress(b"".join(frames), 9)
    head = struct.pack("<BIBBHQ", ord("C"), first, len(frames), len(round_ends), len(packed), end_hash)
    return head + b"".join(struct.pack("<BQ", off, h) for off, h in round_ends) + packed


def replay_seeds(replay_dir):
    os.makedirs(replay_dir, exist_ok=True)
    still = bytes(5)
    walking = bytes([1, 2, 16, 0, 0])
    chunks = replay_chunk(0, [walking] * 20 + [still] * 30, 11, [(7, 99)]) + replay_chunk(50, [still] * 3, 12)
    write(os.path.join(replay_dir, "chunks"), b"\x01" + chunks)
    write(os.path.join(replay_dir, "cut"), b"\x01" + chunks[:-5])
    header = b"VORTREP\x1a" + struct.pack("<HB", 1, 4) + b"fuzz" + struct.pack("<qQ4B", 0, 7, 1, 0, 0, 0)
    header += struct.pack("<Hiii", 3, 1, 2, 3) + struct.pack("<Hi", 1, 4)
    header += struct.pack("<I", zlib.crc32(header))
    write(os.path.join(replay_dir, "file"), b"\x00" + header + chunks)


if __name__ == "__main__":
    main()
