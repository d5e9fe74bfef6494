#include "assets/audio.h"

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

bool loadSound(const char* path, SoundClip& clip) {
    long long fileSize = 0;
    std::FILE* f = openRegularFile(path, &fileSize);
    if (!f) return false;
    if (fileSize > SOUND_FILE_MAX_BYTES) {
        std::fclose(f);
        return false;
    }
    SDL_RWops* rw = streamOfFile(f);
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

void playSound(const SoundClip& clip) {
    if (!settings.audioEnabled || !audioDeviceOpen) return;
    if (!clip.buf) return;
    bool started = false;
    SDL_LockAudio();
    for (MixerChannel& ch : mixerChannels) {
        if (ch.position < ch.length) continue;
        // A free channel; a playing sound is never cut short for a new one.
        ch.data = clip.buf;
        ch.length = clip.len_cvt;
        ch.position = 0;
        started = true;
        break;
    }
    SDL_UnlockAudio();
    // The device asks for its next buffer at once: the sound starts within one buffer.
    if (started && audioPaused) {
        audioPaused = false;
        SDL_PauseAudio(0);
    }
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
    for (MixerChannel& ch : mixerChannels) {
        int left = ch.length - ch.position;
        int n = len < left ? len : left;
        if (n <= 0) continue;
        SDL_MixAudio(stream, ch.data + ch.position, static_cast<Uint32>(n), SDL_MIX_MAXVOLUME);
        ch.position += n;
    }
}
