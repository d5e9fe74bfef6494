// The 32-channel mixer: starting, dropping, stopping and mixing clips.
#include "assets/audio.h"
#include "test_env.h"

namespace {

// The clip borrows the vector's bytes instead of copying them, so the vector must outlive the clip
// and must not be resized while a channel still points at it. Both lengths are in bytes, not
// samples.
SoundClip clipOf(std::vector<Uint8>& bytes) {
    SoundClip c;
    std::memset(&c, 0, sizeof c);
    c.buf = bytes.data();
    c.len = c.len_cvt = static_cast<int>(bytes.size());
    return c;
}

// A channel is busy while its position is short of its length. A zeroed channel (0 of 0) and a
// finished one (3000 of 3000) therefore both count as free.
int busyChannels() {
    int n = 0;
    for (const MixerChannel& ch : mixerChannels) n += ch.position < ch.length;
    return n;
}

}  // namespace

class MixerTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        std::memset(mixerChannels, 0, sizeof mixerChannels);
        // Set by hand, with no device behind it: playSound refuses to start a clip while this is
        // false. The tests then call mixAudio themselves, so the mixing happens on the test's own
        // thread at a known moment.
        audioDeviceOpen = true;
    }
    void TearDown() override {
        // Channels keep pointers into bytesA and bytesB, which are destroyed with the fixture
        // right after this, so they are wiped first.
        std::memset(mixerChannels, 0, sizeof mixerChannels);
        audioDeviceOpen = true;
        GameTest::TearDown();
    }
    std::vector<Uint8> bytesA = std::vector<Uint8>(3000, 0);
    std::vector<Uint8> bytesB = std::vector<Uint8>(100, 0);
};

TEST_F(MixerTest, ClipPlaysOverThreeCallbacks) {
    SoundClip clip = clipOf(bytesA);
    playSound(clip);
    Uint8 stream[1024];
    // The clip has 3000 bytes and a callback takes 1024, so the third has just 952 left and must
    // stop at 3000. The fourth checks that a finished channel stays put.
    const int expected[] = {1024, 2048, 3000, 3000};
    for (int pass = 0; pass < 4; ++pass) {
        std::memset(stream, 0, sizeof stream);
        mixAudio(nullptr, stream, sizeof stream);
        EXPECT_EQ(mixerChannels[0].position, expected[pass]) << "callback " << pass;
    }
    EXPECT_EQ(busyChannels(), 0);
}

TEST_F(MixerTest, ChannelsAreAddedIntoTheStream) {
    std::vector<Uint8> a(8), b(4);
    const Sint16 va[4] = {1000, -2000, 30000, 5};
    const Sint16 vb[2] = {500, 500};
    std::memcpy(a.data(), va, 8);
    std::memcpy(b.data(), vb, 4);
    SoundClip ca = clipOf(a), cb = clipOf(b);
    playSound(ca);
    playSound(cb);
    EXPECT_EQ(mixerChannels[0].data, a.data());
    EXPECT_EQ(mixerChannels[1].data, b.data());

    Sint16 stream[4] = {10, 10, 10, 10};  // not cleared by the mixer
    mixAudio(nullptr, reinterpret_cast<Uint8*>(stream), sizeof stream);
    // Sample 0 is 10 + 1000 + 500 and sample 1 is 10 - 2000 + 500. The second clip ends there, so
    // the last two get the first clip alone: 10 + 30000 and 10 + 5.
    EXPECT_EQ(stream[0], 1510);
    EXPECT_EQ(stream[1], -1490);
    EXPECT_EQ(stream[2], 30010);
    EXPECT_EQ(stream[3], 15);
    EXPECT_EQ(busyChannels(), 0);
}

TEST_F(MixerTest, ThirtyThirdSoundIsDropped) {
    SoundClip a = clipOf(bytesA), b = clipOf(bytesB);
    for (int i = 0; i < MIXER_CHANNELS; ++i) playSound(a);
    Uint8 stream[16] = {};
    // Moves the channels on to 16, so that a channel restarted or taken over by the extra sound
    // would show up in its position as well as in its data.
    mixAudio(nullptr, stream, sizeof stream);
    playSound(b);
    EXPECT_EQ(busyChannels(), MIXER_CHANNELS);
    for (const MixerChannel& ch : mixerChannels) {
        EXPECT_EQ(ch.data, bytesA.data());
        EXPECT_EQ(ch.position, 16);
        EXPECT_EQ(ch.length, 3000);
    }
}

TEST_F(MixerTest, StopAllSoundsFreesEveryChannelAndTheNextStartsOnChannelZero) {
    SoundClip a = clipOf(bytesA), b = clipOf(bytesB);
    for (int i = 0; i < 5; ++i) playSound(a);
    stopAllSounds();
    EXPECT_EQ(busyChannels(), 0);
    playSound(b);
    EXPECT_EQ(mixerChannels[0].data, bytesB.data());
    EXPECT_EQ(busyChannels(), 1);
}

TEST_F(MixerTest, NothingStartsWithAudioOffOrWithoutADevice) {
    SoundClip a = clipOf(bytesA);
    for (int mode = 0; mode < 2; ++mode) {
        // The second mode must not inherit channels from the first, or the count of one below
        // would mean nothing.
        std::memset(mixerChannels, 0, sizeof mixerChannels);
        settings.audioEnabled = true;
        audioDeviceOpen = true;
        playSound(a);  // one sound already playing
        if (mode == 0) settings.audioEnabled = false;
        else audioDeviceOpen = false;
        playSound(a);
        EXPECT_EQ(busyChannels(), 1) << "mode " << mode;
        Uint8 stream[64] = {};
        mixAudio(nullptr, stream, sizeof stream);  // what plays runs on
        EXPECT_EQ(mixerChannels[0].position, 64);
        stopAllSounds();  // and can still be silenced
        EXPECT_EQ(busyChannels(), 0) << "mode " << mode;
    }
}

TEST(MixerSpecTest, DeviceFormat) {
    SDL_AudioSpec s = deviceAudioSpec();
    EXPECT_EQ(s.freq, 44100);
    EXPECT_EQ(s.format, AUDIO_S16LSB);
    EXPECT_EQ(s.channels, 1);
    // 512 mono samples of two bytes make 1024 bytes per callback, the stream size
    // ClipPlaysOverThreeCallbacks uses.
    EXPECT_EQ(s.samples, 512);
    EXPECT_EQ(s.callback, &mixAudio);
    EXPECT_EQ(s.userdata, nullptr);
}

// The device rests while nothing plays and wakes for the next sound; a sound
// still in its channels keeps it running to the end.
TEST_F(MixerTest, DeviceRestsWhileSilentAndWakesForASound) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    SDL_AudioSpec spec = deviceAudioSpec();
    ASSERT_EQ(SDL_OpenAudio(&spec, nullptr), 0);
    // SDL opens a device paused. The flag mirrors SDL's own state, so the two are brought in line
    // by hand before the test starts.
    audioPaused = false;
    SDL_PauseAudio(0);
    SoundClip clip = clipOf(bytesA);

    pauseAudioWhenIdle();
    EXPECT_TRUE(audioPaused);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);

    playSound(clip);
    EXPECT_FALSE(audioPaused);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    // While the clip is still in its channel, the device keeps running.
    SDL_LockAudio();
    // The callback advances the position on SDL's audio thread, hence the lock around the read.
    // The clip's 1500 samples last about 34 ms, so it may already be over here, and the check
    // below depends on it.
    const bool stillPlaying = mixerChannels[0].position < mixerChannels[0].length;
    SDL_UnlockAudio();
    if (stillPlaying) {
        pauseAudioWhenIdle();
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    }
    // Once the device has taken the last slice, the next pass pauses it.
    const Uint32 deadline = SDL_GetTicks() + 5000;
    // Polls for at most five seconds, so a device that never calls back ends in a failed position
    // check instead of a hang.
    for (;;) {
        SDL_LockAudio();
        const bool done = mixerChannels[0].position >= mixerChannels[0].length;
        SDL_UnlockAudio();
        if (done || SDL_GetTicks() > deadline) break;
        SDL_Delay(5);
    }
    EXPECT_EQ(mixerChannels[0].position, mixerChannels[0].length);
    pauseAudioWhenIdle();
    EXPECT_TRUE(audioPaused);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);

    SDL_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioPaused = false;
}
