#include "assets/audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/files.h"
#include "core/state.h"

MixerChannel mixerChannels[MIXER_CHANNELS];

// Set by start-up once SDL_OpenAudio has succeeded.
bool audioDeviceOpen = false;
bool audioPaused = false;

SDL_AudioSpec deviceAudioSpec() {
    SDL_AudioSpec spec;
    std::memset(&spec, 0, sizeof spec);
    spec.freq = 44100;
    spec.format = AUDIO_S16LSB;
    spec.channels = 1;
    spec.samples = 512;
    spec.callback = mixAudio;
    spec.userdata = nullptr;
    return spec;
}

namespace {

uint32_t readLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void writeLE32(uint8_t* p, uint32_t v) {
    for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
}

}  // namespace

void fitWaveChunks(std::vector<uint8_t>& wav) {
    const size_t size = wav.size();
    if (size < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
        return;
    if (readLE32(wav.data() + 4) > size - 8) writeLE32(wav.data() + 4, static_cast<uint32_t>(size - 8));
    size_t at = 12;
    while (at + 8 <= size) {
        const size_t room = size - at - 8;
        uint32_t length = readLE32(wav.data() + at + 4);
        if (length > room) {
            // Declared longer than the file: it holds what is there.
            length = static_cast<uint32_t>(room);
            writeLE32(wav.data() + at + 4, length);
        }
        at += 8 + length + (length & 1u);  // chunks keep to even offsets
    }
}

bool loadSound(const char* path, SoundClip& clip) {
    long long fileSize = 0;
    std::FILE* f = openRegularFile(path, &fileSize);
    if (!f) return false;
    if (fileSize > SOUND_FILE_MAX_BYTES) {
        std::fclose(f);
        return false;
    }
    // The whole file, at most 32 MB, so that its chunks can be held against
    // its size before the sound library sees them: it reserves room for a
    // chunk as declared, 4 GB for a broken header of a few bytes.
    std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (got != bytes.size()) return false;
    fitWaveChunks(bytes);
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return false;
    SDL_AudioSpec wavSpec;
    Uint8* wavBuf = nullptr;
    Uint32 wavLen = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &wavSpec, &wavBuf, &wavLen)) return false;

    // A clip longer than a minute is refused before it is converted: a few
    // bytes at a very low rate would otherwise become hundreds of megabytes.
    const SDL_AudioSpec device = deviceAudioSpec();
    // The low byte of an SDL audio format is its bits per sample.
    auto bytesPerSample = [](Uint16 format) { return (format & 0xFF) / 8; };
    const long long sourcePerSecond =
        static_cast<long long>(wavSpec.freq) * wavSpec.channels * bytesPerSample(wavSpec.format);
    const long long devicePerSecond =
        static_cast<long long>(device.freq) * device.channels * bytesPerSample(device.format);
    if (sourcePerSecond <= 0 ||
        static_cast<long long>(wavLen) > sourcePerSecond * SOUND_MAX_SECONDS) {
        SDL_FreeWAV(wavBuf);
        return false;
    }

    // Every clip is converted once, here, so the mixer only has to add bytes.
    SoundClip cvt;
    std::memset(&cvt, 0, sizeof cvt);
    if (SDL_BuildAudioCVT(&cvt, wavSpec.format, wavSpec.channels, wavSpec.freq, device.format,
                          device.channels, device.freq) < 0 ||
        cvt.len_mult < 1) {
        SDL_FreeWAV(wavBuf);
        return false;
    }
    const long long capacity = static_cast<long long>(wavLen) * cvt.len_mult;
    const long long budget = ASSETS_MAX_BYTES - assetBytesLoaded;
    if (capacity > 0x7fffffff || capacity > budget) {
        SDL_FreeWAV(wavBuf);
        return false;
    }
    cvt.buf = static_cast<Uint8*>(std::malloc(capacity > 0 ? static_cast<size_t>(capacity) : 1));
    if (!cvt.buf) {
        SDL_FreeWAV(wavBuf);
        return false;
    }
    // An empty data chunk may come back without a buffer.
    if (wavLen > 0) std::memcpy(cvt.buf, wavBuf, wavLen);
    cvt.len = static_cast<int>(wavLen);
    cvt.len_cvt = cvt.len;
    SDL_ConvertAudio(&cvt);
    SDL_FreeWAV(wavBuf);
    if (cvt.len_cvt < 0 || cvt.len_cvt > capacity ||
        cvt.len_cvt > devicePerSecond * SOUND_MAX_SECONDS) {
        std::free(cvt.buf);
        return false;
    }
    // Only the converted samples are kept.
    if (cvt.len_cvt > 0 && cvt.len_cvt < capacity) {
        void* shrunk = std::realloc(cvt.buf, static_cast<size_t>(cvt.len_cvt));
        if (shrunk) cvt.buf = static_cast<Uint8*>(shrunk);
    }
    assetBytesLoaded += cvt.len_cvt > 0 ? cvt.len_cvt : 1;
    clip = cvt;
    return true;
}

int playSound(const SoundClip& clip) {
    if (!settings.audioEnabled || !audioDeviceOpen) return -1;
    if (!clip.buf) return -1;
    int started = -1;
    SDL_LockAudio();
    for (int i = 0; i < MIXER_CHANNELS; ++i) {
        MixerChannel& ch = mixerChannels[i];
        if (ch.position < ch.length) continue;
        // A free channel; a playing sound is never cut short for a new one.
        ch.data = clip.buf;
        ch.length = clip.len_cvt;
        ch.position = 0;
        started = i;
        break;
    }
    SDL_UnlockAudio();
    // The device asks for its next buffer at once: the sound starts within one buffer.
    if (started >= 0 && audioPaused) {
        audioPaused = false;
        SDL_PauseAudio(0);
    }
    return started;
}

void stopSound(int channel, const SoundClip& clip) {
    if (channel < 0 || channel >= MIXER_CHANNELS || !clip.buf) return;
    SDL_LockAudio();
    MixerChannel& ch = mixerChannels[channel];
    if (ch.data == clip.buf && ch.position < ch.length) ch.position = ch.length;
    SDL_UnlockAudio();
}

void pauseAudioWhenIdle() {
    if (!audioDeviceOpen || audioPaused) return;
    bool playing = false;
    SDL_LockAudio();
    for (const MixerChannel& ch : mixerChannels)
        if (ch.position < ch.length) playing = true;
    SDL_UnlockAudio();
    if (playing) return;
    audioPaused = true;
    SDL_PauseAudio(1);
}

void stopAllSounds() {
    SDL_LockAudio();
    for (MixerChannel& ch : mixerChannels) ch.position = ch.length;
    SDL_UnlockAudio();
}

// SDL's audio thread calls this with the lock held. It adds every channel's
// next slice into the stream without clearing it first.
void mixAudio(void* userdata, Uint8* stream, int len) {
#ifdef __EMSCRIPTEN__
    // The browser's SDL hands over the same buffer each time as the last call
    // left it; the native library gives silence to mix into.
    std::memset(stream, 0, static_cast<size_t>(len));
#endif
    for (MixerChannel& ch : mixerChannels) {
        int left = ch.length - ch.position;
        int n = len < left ? len : left;
        if (n <= 0) continue;
        SDL_MixAudio(stream, ch.data + ch.position, static_cast<Uint32>(n), SDL_MIX_MAXVOLUME);
        ch.position += n;
    }
}
