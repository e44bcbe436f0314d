#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/Audio.hpp"

namespace skewer {
namespace {

// Loudest absolute sample between two times in seconds. A window that starts past the end gives 0,
// so a test for silence should also pin the clip's length.
float Peak(const AudioClip& c, float from = 0, float to = 1e9f) {
    const auto a = static_cast<std::size_t>(from * static_cast<float>(c.sampleRate));
    // The default end of 1e9 seconds would be about 4.4e13 samples, so the product is capped
    // before the conversion to an integer; the loop then stops at the real size.
    const auto b = static_cast<std::size_t>(std::min(to * static_cast<float>(c.sampleRate), 1e9f));
    float p = 0;
    // A NaN sample does not raise the result, since comparing with NaN is false. Tests that care
    // look for non-finite samples separately.
    for (std::size_t i = a; i < std::min(b, c.samples.size()); ++i) p = std::max(p, std::abs(c.samples[i]));
    return p;
}

// Sign changes between `from` and `to` seconds: twice the frequency of a plain tone.
int Crossings(const AudioClip& c, float from, float to) {
    // Counting starts one past the first sample so that each pair compared lies inside the window.
    // Zero counts as positive, so a wave that touches zero and goes back up adds nothing.
    const auto a = static_cast<std::size_t>(from * static_cast<float>(c.sampleRate));
    const auto b = std::min(c.samples.size(), static_cast<std::size_t>(to * static_cast<float>(c.sampleRate)));
    int n = 0;
    for (std::size_t i = a + 1; i < b; ++i)
        if ((c.samples[i - 1] < 0) != (c.samples[i] < 0)) ++n;
    return n;
}

// How much a sound moves from sample to sample against its size: high for bright sounds.
double Brightness(const AudioClip& c) {
    // Dividing by the level cancels loudness, so clips of different volume can be compared. A
    // silent clip gives 0 / 0, which is NaN and fails either comparison.
    double diff = 0, level = 0;
    for (std::size_t i = 1; i < c.samples.size(); ++i) {
        diff += std::abs(c.samples[i] - c.samples[i - 1]);
        level += std::abs(c.samples[i]);
    }
    return diff / level;
}

// One ready-made effect with the name its clip must carry and the inclusive range of its length.
// Equal bounds pin the length exactly, as for the countdown tick at 0.5 s.
struct Effect {
    ClipRef (*make)();
    const char* name;
    float minSeconds;
    float maxSeconds;
};

const Effect EFFECTS[] = {
    {Synth::KnifeThrow, "knife_throw", 0.1f, 1},  {Synth::WoodHit, "wood_hit", 0.05f, 1},
    {Synth::LastHit, "last_hit", 0.2f, 1},        {Synth::KnifeHit, "knife_hit", 0.1f, 1},
    {Synth::AppleCut, "apple_cut", 0.05f, 1},     {Synth::ButtonClick, "button_click", 0.02f, 1},
    {Synth::CountdownTick, "countdown_tick", 0.5f, 0.5f}, {Synth::BossIntro, "boss_intro", 1, 3},
    {Synth::BossOutro, "boss_outro", 1, 3},       {Synth::Gift, "gift", 0.1f, 1},
    {Synth::Unlock, "unlock", 0.1f, 1},           {Synth::Locked, "locked", 0.1f, 1},
    {Synth::Select, "select", 0.05f, 1},          {Synth::RandomTick, "random_tick", 0.02f, 1},
};

TEST(SynthEffects, EachIsAShortCleanSoundBuiltOnce) {
    std::set<std::string> names;
    for (const Effect& e : EFFECTS) {
        SCOPED_TRACE(e.name);
        const ClipRef clip = e.make();
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name, e.name);
        EXPECT_EQ(clip->sampleRate, 44100);
        EXPECT_GE(clip->length(), e.minSeconds);
        EXPECT_LE(clip->length(), e.maxSeconds);
        for (float s : clip->samples) ASSERT_TRUE(std::isfinite(s));
        EXPECT_LE(Peak(*clip), Synth::PEAK);
        EXPECT_GE(Peak(*clip), 0.2f);  // audible
        // Starts and ends silent, so nothing clicks.
        EXPECT_LT(std::abs(clip->samples.front()), 0.02f);
        EXPECT_LT(std::abs(clip->samples.back()), 0.02f);
        // A second call must return the very same clip, not an equal one.
        EXPECT_EQ(e.make().get(), clip.get());
        names.insert(clip->name);
    }
    // A name used by two effects would collapse in the set and make it smaller than the table.
    EXPECT_EQ(names.size(), std::size(EFFECTS));
}

TEST(SynthEffects, CountdownTickBeepsOnceAndLoopsSeamlessly) {
    // The returned pointer is gone after this line, so the reference relies on the effect being
    // kept once built, which the test above checks.
    const AudioClip& tick = *Synth::CountdownTick();
    EXPECT_EQ(tick.samples.size(), 22050u);
    // Both ends are zero, so the last sample runs into the first without a step when the clip
    // repeats. The beep itself fits in the first 0.1 s, and the rest is exact silence.
    EXPECT_EQ(tick.samples.front(), 0.0f);
    EXPECT_FLOAT_EQ(tick.samples.back(), 0.0f);
    EXPECT_GT(Peak(tick, 0, 0.1f), 0.2f);
    EXPECT_EQ(Peak(tick, 0.1f), 0.0f);
}

TEST(Synth, ToneHasItsLengthPitchAndPeakAndIsDeterministic) {
    for (Waveform w : {Waveform::Sine, Waveform::Square, Waveform::Triangle, Waveform::Saw}) {
        SCOPED_TRACE(static_cast<int>(w));
        const ClipRef a = Synth::Tone("t", 440, 0.5f, w, {}, 0.8f);
        const ClipRef b = Synth::Tone("t", 440, 0.5f, w, {}, 0.8f);
        EXPECT_EQ(a->samples.size(), 22050u);
        EXPECT_EQ(a->samples, b->samples);
        EXPECT_LE(Peak(*a), Synth::PEAK);
        EXPECT_GT(Peak(*a), 0.7f);
        // Twice a period, the saw once on its ramp and once at its drop.
        EXPECT_NEAR(Crossings(*a, 0.1f, 0.2f), 88, 2);
    }
    // An amplitude above the ceiling is held to it.
    EXPECT_LE(Peak(*Synth::Tone("loud", 440, 0.2f, Waveform::Square, {}, 5)), Synth::PEAK);
}

TEST(Synth, EnvelopeShapesTheSound) {
    const ClipRef hit = Synth::Tone("hit", 200, 0.5f, Waveform::Sine, Envelope::Percussive(0.2f));
    // Loud at the strike, gone by the end of the decay.
    EXPECT_GT(Peak(*hit, 0, 0.05f), 0.5f);
    EXPECT_LT(Peak(*hit, 0.2f), 0.01f);
    // Attack and release longer than the sound share it instead of overrunning it.
    const ClipRef squeezed = Synth::Tone("s", 300, 0.1f, Waveform::Sine, {1, 0, 1, 1});
    // An attack and a release of one second each are asked of a 0.1 s sound. The length must stay
    // 4410 samples, with an audible rise and a last sample of zero.
    EXPECT_EQ(squeezed->samples.size(), 4410u);
    EXPECT_GT(Peak(*squeezed), 0.3f);
    EXPECT_FLOAT_EQ(squeezed->samples.back(), 0.0f);
}

TEST(Synth, SweepGlidesBetweenItsPitches) {
    const ClipRef up = Synth::Sweep("up", 200, 800, 1);
    EXPECT_EQ(up->samples.size(), 44100u);
    // 215 and 747 are the average pitches of the first and last tenth when 200 Hz grows to 800 Hz
    // by equal ratios: 200 * 4^0.05 is about 214 and 800 / 4^0.05 about 746. That makes about 43
    // and 149 crossings.
    EXPECT_NEAR(Crossings(*up, 0, 0.1f), 2 * 0.1 * 215, 6);   // ~200 Hz
    EXPECT_NEAR(Crossings(*up, 0.9f, 1), 2 * 0.1 * 747, 10);  // ~800 Hz
    const ClipRef down = Synth::Sweep("down", 800, 200, 1);
    EXPECT_GT(Crossings(*down, 0, 0.1f), Crossings(*down, 0.9f, 1));
}

TEST(Synth, NoiseIsSeededFilteredAndScaledToItsAmplitude) {
    const ClipRef a = Synth::Noise("n", 0.3f, {}, {}, 0.6f, 7);
    const ClipRef b = Synth::Noise("n", 0.3f, {}, {}, 0.6f, 7);
    const ClipRef c = Synth::Noise("n", 0.3f, {}, {}, 0.6f, 8);
    EXPECT_EQ(a->samples.size(), 13230u);
    EXPECT_EQ(a->samples, b->samples);
    EXPECT_NE(a->samples, c->samples);
    // The finished noise is scaled to its amplitude, so its peak is 0.6 and not merely below it.
    EXPECT_NEAR(Peak(*a), 0.6f, 1e-5);

    const ClipRef low = Synth::Noise("low", 0.3f, {Filter::Kind::LowPass, 400});
    const ClipRef band = Synth::Noise("band", 0.3f, {Filter::Kind::BandPass, 2000, 0, 2});
    const ClipRef high = Synth::Noise("high", 0.3f, {Filter::Kind::HighPass, 6000});
    EXPECT_LT(Brightness(*low), Brightness(*band));
    EXPECT_LT(Brightness(*band), Brightness(*high));
    // A gliding cutoff opens up: the end is brighter than the start.
    const ClipRef rising = Synth::Noise("rise", 1, {Filter::Kind::LowPass, 200, 8000});
    AudioClip start, end;
    // The first and last 4410 samples are the outer tenths of a second. Brightness reads samples
    // alone, so the other fields of these clips can stay unset.
    start.samples.assign(rising->samples.begin(), rising->samples.begin() + 4410);
    end.samples.assign(rising->samples.end() - 4410, rising->samples.end());
    EXPECT_LT(Brightness(start) * 3, Brightness(end));
    for (const ClipRef& clip : {low, band, high, rising}) EXPECT_LE(Peak(*clip), Synth::PEAK);
}

TEST(Synth, MixPlacesPartsAndKeepsThePeak) {
    const ClipRef tone = Synth::Tone("", 500, 0.1f, Waveform::Sine, {}, 0.8f);
    // The tone is placed at 0.5 s with a gain of 0.5, which gives 22050 silent samples and then a
    // peak of 0.8 * 0.5 = 0.4. The null part is skipped and does not lengthen the mix.
    const ClipRef mixed = Synth::Mix("m", {{tone, 0.5f, 0.5f}, {nullptr, 0.2f}});
    EXPECT_EQ(mixed->name, "m");
    ASSERT_EQ(mixed->samples.size(), 22050u + 4410u);
    for (std::size_t i = 0; i < 22050; ++i) ASSERT_EQ(mixed->samples[i], 0.0f);
    EXPECT_NEAR(Peak(*mixed), 0.4f, 0.01f);

    // Cut and padded to a given length.
    EXPECT_EQ(Synth::Mix("cut", {{tone}}, 0.05f)->samples.size(), 2205u);
    EXPECT_EQ(Synth::Mix("pad", {{tone}}, 1)->samples.size(), 44100u);

    // Parts that add up above the ceiling are scaled down together.
    const ClipRef loud = Synth::Mix("loud", {{tone}, {tone}, {tone}});
    // Three equal tones of 0.8 would add up to about 2.4, so the sum is brought down to exactly
    // the ceiling.
    EXPECT_FLOAT_EQ(Peak(*loud), Synth::PEAK);

    // A clip at another rate keeps its duration and pitch.
    AudioClip slow;
    slow.sampleRate = 22050;
    // 2205 samples at 22050 per second are 0.1 s, or 25 periods of 250 Hz. At 44100 that needs
    // 4410 samples and still about 50 crossings; copied over unchanged, the clip would be half as
    // long and an octave higher.
    for (int i = 0; i < 2205; ++i) slow.samples.push_back(0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 250 * i / 22050.0)));
    const ClipRef resampled = Synth::Mix("r", {{std::make_shared<AudioClip>(slow)}});
    EXPECT_EQ(resampled->samples.size(), 4410u);
    EXPECT_NEAR(Crossings(*resampled, 0, 0.1f), 50, 2);
}

TEST(Synth, NonsenseInputGivesSilenceNotGarbage) {
    EXPECT_TRUE(Synth::Tone("neg", 440, -1)->samples.empty());
    EXPECT_TRUE(Synth::Noise("nan", NAN)->samples.empty());
    EXPECT_TRUE(Synth::Mix("none", {})->samples.empty());
    // A NaN or negative pitch does not empty the clip as a bad length does; the rule checked here
    // is only that no sample is NaN or infinite.
    const ClipRef odd = Synth::Sweep("odd", NAN, -50, 0.1f);
    for (float s : odd->samples) ASSERT_TRUE(std::isfinite(s));
    // A mistyped length is held to half a minute.
    EXPECT_EQ(Synth::Tone("long", 440, 1e9f)->samples.size(), 30u * 44100u);
}

} // namespace
} // namespace skewer
