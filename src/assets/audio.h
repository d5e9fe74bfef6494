// The 32-channel software mixer and the game's sound clips.
#pragma once

#include <SDL/SDL.h>
#include <cstdint>
#include <vector>

// SoundClip: a clip converted once, at load time, to the device format: buf
// holds len_cvt bytes of 16-bit mono samples at 44100 Hz.
#include "core/state.h"

constexpr int MIXER_CHANNELS = 32;

struct MixerChannel {
    const Uint8* data;
    int position;
    int length;
};

extern MixerChannel mixerChannels[MIXER_CHANNELS];

// True once the audio device has been opened; without a device the game runs
// silent, exactly as with "Audio" off.
extern bool audioDeviceOpen;

// The device format every clip is converted to.
SDL_AudioSpec deviceAudioSpec();

// Loads a WAV file (at most SOUND_FILE_MAX_BYTES) and converts it to the
// device format; false for a file that is missing, too big or not a sound.
bool loadSound(const char* path, SoundClip& clip);
// The bytes of a WAV file with every chunk size declared beyond the end of
// the file cut to what the file holds (the RIFF size too): a file cut short
// then loads what it has, and nothing is reserved for bytes that are not there.
void fitWaveChunks(std::vector<uint8_t>& wav);
// Starts a clip on a free channel: the channel's number, or -1 when none
// plays it (no device, audio off, every channel busy).
int playSound(const SoundClip& clip);
void stopAllSounds();
// Stops the clip started on `channel` if it still plays there.
void stopSound(int channel, const SoundClip& clip);

// The device is paused while no channel plays, so that the audio thread does
// not mix silence all the time; playSound starts it again. Both run on the
// main thread only. Called once a pass: pauses the device when every channel
// is idle (a sound's last slice has then already gone to the device).
void pauseAudioWhenIdle();
// True while pauseAudioWhenIdle holds the device paused.
extern bool audioPaused;
void mixAudio(void* userdata, Uint8* stream, int len);
