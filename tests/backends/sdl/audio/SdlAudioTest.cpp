#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/LogCapture.hpp"
#include "engine/audio/Audio.hpp"
#include "backends/sdl/SdlAudio.hpp"

namespace skewer {
namespace {

// Every test runs on SDL's dummy driver: it mixes in real time and outputs nothing, so the tests
// need no sound device and never make a noise on a developer's machine.
class SdlAudioTest : public ::testing::Test {
protected:
    SdlAudioTest() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    ~SdlAudioTest() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    // Polls until the voice has ended, for at most `seconds` of real time.
    bool EndsWithin(SdlAudio& audio, int voice, double seconds) {
        const Uint64 until = SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000);
        while (SDL_GetTicks64() < until) {
            if (!audio.IsPlaying(voice)) return true;
            SDL_Delay(5);
        }
        return !audio.IsPlaying(voice);
    }

    ClipRef hum = Synth::Tone("hum", 220, 0.3f);
    ClipRef blip = Synth::Tone("blip", 880, 0.03f);
};

TEST_F(SdlAudioTest, OpensOnTheDummyDriverPlaysAndStops) {
    testing::LogCapture log;
    SdlAudio audio;
    ASSERT_TRUE(audio.Open());
    EXPECT_TRUE(log.HasInfo("dummy"));
    EXPECT_TRUE(log.errors.empty());
    EXPECT_TRUE(audio.Open());  // already open

    const int loop = audio.Play(*hum, 0.5f, true);
    ASSERT_NE(loop, 0);
    EXPECT_TRUE(audio.IsPlaying(loop));
    audio.SetVolume(loop, 0.1f);
    SDL_Delay(400);  // longer than the clip: a loop goes round
    EXPECT_TRUE(audio.IsPlaying(loop));
    audio.Stop(loop);
    EXPECT_FALSE(audio.IsPlaying(loop));

    const int once = audio.Play(*blip, 1, false);
    ASSERT_NE(once, 0);
    EXPECT_NE(once, loop);
    EXPECT_TRUE(EndsWithin(audio, once, 3));
    audio.Close();
    EXPECT_FALSE(audio.IsPlaying(once));
}

TEST_F(SdlAudioTest, MoreVoicesThanChannelsAllPlay) {
    SdlAudio audio;
    ASSERT_TRUE(audio.Open());
    std::vector<int> voices;
    for (int i = 0; i < 40; ++i) voices.push_back(audio.Play(i % 2 ? *hum : *blip, 0.2f, true));
    for (int v : voices) {
        ASSERT_NE(v, 0);
        EXPECT_TRUE(audio.IsPlaying(v));
    }
    for (int v : voices) audio.Stop(v);
    for (int v : voices) EXPECT_FALSE(audio.IsPlaying(v));
}

TEST_F(SdlAudioTest, AnOldVoiceNeverReachesTheSoundThatTookItsChannel) {
    SdlAudio audio;
    ASSERT_TRUE(audio.Open());
    const int old = audio.Play(*hum, 1, true);
    audio.Stop(old);
    const int next = audio.Play(*hum, 1, true);  // the channel that `old` had
    audio.Stop(old);
    audio.SetVolume(old, 0);
    EXPECT_FALSE(audio.IsPlaying(old));
    EXPECT_TRUE(audio.IsPlaying(next));
    // Stop and volume of unknown voices are ignored.
    audio.Stop(0);
    audio.Stop(-3);
    audio.SetVolume(12345, 1);
    EXPECT_TRUE(audio.IsPlaying(next));
}

TEST_F(SdlAudioTest, ClosedOrNeverOpenedItPlaysNothingAndReopens) {
    SdlAudio audio;
    EXPECT_EQ(audio.Play(*blip, 1, false), 0);
    audio.Close();
    ASSERT_TRUE(audio.Open());
    const int v = audio.Play(*hum, 1, true);
    EXPECT_TRUE(audio.IsPlaying(v));
    audio.Close();
    audio.Close();
    EXPECT_FALSE(audio.IsPlaying(v));
    EXPECT_EQ(audio.Play(*hum, 1, true), 0);
    ASSERT_TRUE(audio.Open());
    const int again = audio.Play(*hum, 1, true);
    EXPECT_TRUE(audio.IsPlaying(again));
    // Left open and playing: the destructor closes it.
}

TEST_F(SdlAudioTest, EmptyAndOddClipsAreRefusedOrPlayedSafely) {
    SdlAudio audio;
    ASSERT_TRUE(audio.Open());
    AudioClip empty;
    empty.name = "empty";
    EXPECT_EQ(audio.Play(empty, 1, false), 0);
    AudioClip wild;  // out of range, not a number, and at another rate
    wild.name = "wild";
    wild.sampleRate = 22050;
    wild.samples = {0.5f, 7.0f, -7.0f, NAN, 0.0f};
    const int v = audio.Play(wild, 1, false);
    EXPECT_NE(v, 0);
    EXPECT_TRUE(EndsWithin(audio, v, 3));
    // The same clip again comes from the converted copy; a clip of that name with other samples is
    // converted anew.
    EXPECT_NE(audio.Play(wild, 1, false), 0);
    wild.samples.assign(1000, 0.25f);
    EXPECT_NE(audio.Play(wild, 1, false), 0);
}

TEST_F(SdlAudioTest, NoDeviceMeansALogLineAndSilence) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::LogCapture log;
    SdlAudio audio;
    EXPECT_FALSE(audio.Open());
    EXPECT_TRUE(log.HasError("plays silently"));
    EXPECT_EQ(audio.Play(*hum, 1, true), 0);
    EXPECT_FALSE(audio.IsPlaying(1));
    audio.Stop(1);
    audio.SetVolume(1, 1);
    audio.Close();
}

} // namespace
} // namespace skewer
