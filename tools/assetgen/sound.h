// Sound side of the asset generator: a mono sample buffer and the WAV writer.
#pragma once

#include <string>
#include <vector>

constexpr int SAMPLE_RATE = 22050;

struct Sound {
    std::vector<double> s;  // samples, roughly -1..1 before normalising
    explicit Sound(double seconds) : s(size_t(seconds * SAMPLE_RATE), 0.0) {}
    // Scales the loudest sample to the given level in dBFS.
    void normalise(double dbfs);
};

// 16-bit PCM, mono, SAMPLE_RATE.
bool writeWav(const Sound& snd, const std::string& path);

// Writes sfx/bomb0..2.wav, sfx/bonus0..1.wav and sfx/start.wav.
bool makeSounds(const std::string& sfxDir);
