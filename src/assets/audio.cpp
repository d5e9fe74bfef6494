#include "assets/audio.h"

#include <cstdlib>
#include <cstring>

#include "core/state.h"

MixerChannel mixerChannels[MIXER_CHANNELS];

// Set by start-up once SDL_OpenAudio has succeeded.
bool audioDeviceOpen = false;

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
    SDL_RWops* rw = SDL_RWFromFile(path, "rb");
    if (!rw) return false;
    SDL_AudioSpec wavSpec;
    Uint8* wavBuf = nullptr;
    Uint32 wavLen = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &wavSpec, &wavBuf, &wavLen)) return false;

    // Every clip is converted once, here, so the mixer only has to add bytes.
    const SDL_AudioSpec device = deviceAudioSpec();
    SoundClip cvt;
    std::memset(&cvt, 0, sizeof cvt);
    if (SDL_BuildAudioCVT(&cvt, wavSpec.format, wavSpec.channels, wavSpec.freq, device.format,
                          device.channels, device.freq) < 0 ||
        cvt.len_mult < 1) {
        SDL_FreeWAV(wavBuf);
        return false;
    }
    size_t capacity = static_cast<size_t>(wavLen) * static_cast<size_t>(cvt.len_mult);
    if (capacity > 0x7fffffff) {
        SDL_FreeWAV(wavBuf);
        return false;
    }
    cvt.buf = static_cast<Uint8*>(std::malloc(capacity > 0 ? capacity : 1));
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
    if (cvt.len_cvt < 0 || static_cast<size_t>(cvt.len_cvt) > capacity) {
        std::free(cvt.buf);
        return false;
    }
    clip = cvt;
    return true;
}

void playSound(const SoundClip& clip) {
    if (!settings.audioEnabled || !audioDeviceOpen) return;
    if (!clip.buf) return;
    SDL_LockAudio();
    for (MixerChannel& ch : mixerChannels) {
        if (ch.position < ch.length) continue;
        // A free channel; a playing sound is never cut short for a new one.
        ch.data = clip.buf;
        ch.length = clip.len_cvt;
        ch.position = 0;
        break;
    }
    SDL_UnlockAudio();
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
