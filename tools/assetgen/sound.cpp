#include "sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "image.h"  // Rng

namespace {

constexpr double PI = 3.14159265358979323846;

// A bomb going off: filtered noise with a fast attack, a pitched-down thump
// under it and some crackle. The three variants differ in pitch, length and grain.
struct BlastRecipe {
    double length;     // seconds
    double decay;      // seconds for the noise to fall to about 1/e
    double cutoff;     // starting brightness of the noise (Hz)
    double thumpFrom;  // thump pitch sweep (Hz)
    double thumpTo;
    double thumpLevel;
    double grain;      // chance per sample of a crackle impulse
    uint32_t seed;
};

Sound blast(const BlastRecipe& r) {
    Sound snd(r.length);
    Rng rng(r.seed);
    double lp1 = 0, lp2 = 0, phase = 0, held = 0;
    int holdLeft = 0;
    for (size_t i = 0; i < snd.s.size(); ++i) {
        double t = double(i) / SAMPLE_RATE;
        double attack = std::min(1.0, t / 0.004);
        double env = attack * std::exp(-t / r.decay);
        // Tail fade so the clip ends in silence.
        double tail = std::min(1.0, (r.length - t) / 0.05);
        // Noise grows darker as the blast dies away.
        double cutoff = r.cutoff * std::exp(-t * 4.0) + 180.0;
        double a = 1.0 - std::exp(-2.0 * PI * cutoff / SAMPLE_RATE);
        // Sample-and-hold gives the coarser grains a rougher texture.
        if (holdLeft-- <= 0) {
            held = rng.uni() * 2 - 1;
            holdLeft = int(r.grain * 3);
        }
        lp1 += a * (held - lp1);
        lp2 += a * (lp1 - lp2);
        double noise = lp2 * 2.2;
        double crackle = 0;
        if (t > 0.03 && rng.uni() < 0.0025 * r.grain * std::exp(-t / (r.decay * 1.5)))
            crackle = (rng.uni() * 2 - 1) * 0.6;
        double f = r.thumpTo + (r.thumpFrom - r.thumpTo) * std::exp(-t * 14.0);
        phase += 2 * PI * f / SAMPLE_RATE;
        double thump = std::sin(phase) * std::exp(-t / (r.decay * 0.8)) * std::min(1.0, t / 0.002);
        snd.s[i] = (noise * env + thump * r.thumpLevel + crackle) * tail;
    }
    snd.normalise(-9.0);
    return snd;
}

// Soft square-ish tone with a few odd harmonics.
double tone(double phase, double bright) {
    double v = std::sin(phase) + bright * std::sin(3 * phase) / 3 + bright * 0.6 * std::sin(5 * phase) / 5;
    return v * 0.8;
}

// A pick-up: a short run of rising notes.
Sound pickup(const std::vector<double>& notes, double length, double bright) {
    Sound snd(length);
    double phase = 0;
    double step = length / notes.size();
    for (size_t i = 0; i < snd.s.size(); ++i) {
        double t = double(i) / SAMPLE_RATE;
        size_t n = std::min(notes.size() - 1, size_t(t / step));
        double local = t - n * step;
        // A little upward glide inside each note keeps it bright and lively.
        double f = notes[n] * (1.0 + 0.03 * local / step);
        phase += 2 * PI * f / SAMPLE_RATE;
        double env = std::min(1.0, local / 0.003) * (0.55 + 0.45 * std::exp(-local / 0.03));
        double end = std::min(1.0, (length - t) / 0.03);
        snd.s[i] = tone(phase, bright) * env * end;
    }
    snd.normalise(-9.0);
    return snd;
}

double note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// The round start: a short brass-like fanfare with a drum under it.
Sound fanfare() {
    struct Note {
        double at, len;
        int pitch;  // semitones from A4
    };
    // C5 C5 C5 G5 . E5 G5 C6 (held), with a low C under the last chord
    const Note melody[] = {{0.00, 0.12, 3},  {0.14, 0.12, 3},  {0.28, 0.12, 3},  {0.42, 0.24, 10},
                           {0.68, 0.11, 7},  {0.80, 0.11, 10}, {0.92, 0.46, 15}, {0.92, 0.46, 10},
                           {0.92, 0.46, 7}, {0.92, 0.46, -9}};
    Sound snd(1.42);
    for (const Note& n : melody) {
        double f = note(n.pitch);
        double phase = 0;
        size_t from = size_t(n.at * SAMPLE_RATE), to = size_t((n.at + n.len) * SAMPLE_RATE);
        for (size_t i = from; i < to && i < snd.s.size(); ++i) {
            double t = double(i - from) / SAMPLE_RATE;
            double vib = 1.0 + 0.004 * std::sin(2 * PI * 6 * t) * std::min(1.0, t / 0.15);
            phase += 2 * PI * f * vib / SAMPLE_RATE;
            double env = std::min(1.0, t / 0.012) * std::min(1.0, (n.len - t) / 0.04);
            double brass = 0.65 + 0.35 * std::exp(-t / 0.08);
            snd.s[i] += tone(phase, brass) * env * 0.5;
        }
    }
    // Drum hits on the beats.
    Rng rng(77);
    const double hits[] = {0.0, 0.28, 0.42, 0.92};
    for (double at : hits) {
        size_t from = size_t(at * SAMPLE_RATE);
        double phase = 0, lp = 0;
        for (size_t i = from; i < snd.s.size() && i < from + SAMPLE_RATE / 5; ++i) {
            double t = double(i - from) / SAMPLE_RATE;
            phase += 2 * PI * (60 + 90 * std::exp(-t * 30)) / SAMPLE_RATE;
            lp += 0.3 * ((rng.uni() * 2 - 1) - lp);
            snd.s[i] += (std::sin(phase) * 0.6 + lp * 0.25) * std::exp(-t / 0.05);
        }
    }
    snd.normalise(-9.0);
    return snd;
}

}  // namespace

void Sound::normalise(double dbfs) {
    double peak = 0;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    if (peak <= 0) return;
    double k = std::pow(10.0, dbfs / 20.0) / peak;
    for (double& v : s) v *= k;
}

bool writeWav(const Sound& snd, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) { out.push_back(v & 255), out.push_back((v >> 8) & 255); };
    auto u32 = [&](uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    uint32_t dataBytes = uint32_t(snd.s.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    u32(36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16), u16(1), u16(1), u32(SAMPLE_RATE), u32(SAMPLE_RATE * 2), u16(2), u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(dataBytes);
    for (double v : snd.s) {
        int q = int(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
        u16(uint32_t(uint16_t(int16_t(q))));
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

bool makeSounds(const std::string& dir) {
    const BlastRecipe blasts[] = {
        {0.62, 0.16, 5200, 150, 45, 0.9, 1.0, 11},   // the classic: full and round
        {0.45, 0.10, 8000, 210, 60, 0.7, 0.3, 23},   // short, bright and sharp
        {0.72, 0.22, 3200, 110, 32, 1.1, 3.0, 37},   // deep, long and gritty
    };
    bool ok = true;
    for (int i = 0; i < 3; ++i) ok &= writeWav(blast(blasts[i]), dir + "/bomb" + std::to_string(i) + ".wav");
    ok &= writeWav(pickup({note(15), note(19), note(22), note(27)}, 0.20, 0.6), dir + "/bonus0.wav");
    ok &= writeWav(pickup({note(10), note(17), note(22)}, 0.17, 1.0), dir + "/bonus1.wav");
    ok &= writeWav(fanfare(), dir + "/start.wav");
    return ok;
}
