// The game's effects. Each is built on first use and shared from then on; the parts are unnamed
// because only the mix is ever played.
#include <cmath>

#include "engine/audio/Audio.hpp"

namespace skewer::Synth {
namespace {

using Kind = Filter::Kind;

ClipRef BuildKnifeThrow() {
    // Air rushing past the blade: noise through a band that rises with the knife.
    return Noise("knife_throw", 0.26f, {Kind::BandPass, 400, 4000, 2.5f}, {0.09f, 0, 1, 0.16f}, 0.7f, 11);
}

ClipRef BuildWoodHit() {
    auto thud = Sweep("", 170, 65, 0.2f, Waveform::Sine, Envelope::Percussive(0.16f), 0.8f);
    auto body = Tone("", 380, 0.1f, Waveform::Triangle, Envelope::Percussive(0.07f), 0.5f);
    auto grain = Tone("", 1050, 0.05f, Waveform::Sine, Envelope::Percussive(0.03f), 0.25f);
    auto click = Noise("", 0.03f, {Kind::HighPass, 2500}, Envelope::Percussive(0.02f), 0.6f, 21);
    // The click is cut twice: its own level of 0.6 times the part gain of 0.6 leaves about 0.36.
    return Mix("wood_hit", {{thud}, {body}, {grain}, {click, 0, 0.6f}});
}

ClipRef BuildLastHit() {
    // A deeper thud and a ringing, brighter crack: the wheel gives way.
    auto thud = Sweep("", 200, 60, 0.38f, Waveform::Sine, Envelope::Percussive(0.32f), 0.8f);
    auto click = Noise("", 0.04f, {Kind::HighPass, 3000}, Envelope::Percussive(0.03f), 0.7f, 31);
    auto crack = Noise("", 0.16f, {Kind::BandPass, 2500, 1200, 2}, Envelope::Percussive(0.13f), 0.5f, 32);
    // The rings stand at 2:3:4 (880, 1320 and 1760 Hz). Each higher one is quieter and shorter, so
    // the sound ends on the 880 alone.
    auto ring1 = Tone("", 880, 0.55f, Waveform::Triangle, Envelope::Percussive(0.5f), 0.35f);
    auto ring2 = Tone("", 1320, 0.45f, Waveform::Sine, Envelope::Percussive(0.38f), 0.25f);
    auto ring3 = Tone("", 1760, 0.3f, Waveform::Sine, Envelope::Percussive(0.25f), 0.15f);
    return Mix("last_hit", {{thud}, {click}, {crack}, {ring1}, {ring2, 0.005f}, {ring3, 0.01f}});
}

ClipRef BuildKnifeHit() {
    // Steel on steel: the inharmonic modes of a free bar, the high ones dying first.
    constexpr float BASE = 620;
    struct Mode {
        float ratio, decay, level;
    };
    constexpr Mode MODES[] = {{1, 0.42f, 0.5f}, {1.47f, 0.3f, 0.2f}, {2.756f, 0.3f, 0.35f}, {5.404f, 0.2f, 0.25f},
                              {8.933f, 0.12f, 0.15f}};
    std::vector<Part> parts;
    // Each tone runs 0.03 s past its decay, which leaves room for the tail. The second mode, for
    // example, is 620 * 1.47 = 911.4 Hz and lasts 0.33 s.
    for (const Mode& m : MODES)
        parts.push_back({Tone("", BASE * m.ratio, m.decay + 0.03f, Waveform::Sine, Envelope::Percussive(m.decay), m.level)});
    parts.push_back({Noise("", 0.025f, {Kind::HighPass, 4000}, Envelope::Percussive(0.02f), 0.6f, 41)});
    parts.push_back({Sweep("", 300, 150, 0.07f, Waveform::Sine, Envelope::Percussive(0.06f), 0.4f)});
    return Mix("knife_hit", parts);
}

ClipRef BuildAppleCut() {
    // A resonant low-pass closing over noise sounds wet; the falling blip is the squelch.
    auto squish = Noise("", 0.24f, {Kind::LowPass, 2800, 350, 4}, Envelope::Percussive(0.22f), 0.6f, 51);
    auto slice = Noise("", 0.04f, {Kind::HighPass, 3500}, Envelope::Percussive(0.03f), 0.35f, 52);
    auto squelch = Sweep("", 520, 180, 0.14f, Waveform::Sine, Envelope::Percussive(0.12f), 0.35f);
    return Mix("apple_cut", {{slice}, {squish, 0.01f}, {squelch, 0.02f}});
}

ClipRef BuildButtonClick() {
    auto tick = Tone("", 1600, 0.05f, Waveform::Sine, Envelope::Percussive(0.03f), 0.6f);
    auto edge = Noise("", 0.012f, {Kind::HighPass, 3000}, Envelope::Percussive(0.008f), 0.4f, 61);
    return Mix("button_click", {{tick}, {edge}});
}

ClipRef BuildCountdownTick() {
    // One beep and silence up to half a second: looped, it ticks twice a second.
    auto beep = Tone("", 1000, 0.07f, Waveform::Square, {0.003f, 0.05f, 0.5f, 0.015f}, 0.35f);
    // The length includes the beep: 0.07 s of sound leaves 0.43 s of silence. It sets the looped
    // rate, so 0.25 would tick four times a second.
    return Mix("countdown_tick", {{beep}}, 0.5f);
}

ClipRef BuildBossIntro() {
    // Drum hits that come faster and louder over a rising wash, ending in one big hit.
    std::vector<Part> parts;
    // Built once, outside the loop: every hit of the roll reuses these two clips and differs only
    // in start and gain.
    auto drum = Sweep("", 130, 55, 0.25f, Waveform::Sine, Envelope::Percussive(0.2f), 0.8f);
    auto skin = Noise("", 0.08f, {Kind::LowPass, 900}, Envelope::Percussive(0.06f), 0.5f, 71);
    constexpr float ROLL = 1.8f;
    float t = 0;
    while (t < ROLL) {
        const float x = t / ROLL;
        const float gain = 0.3f + 0.6f * x;
        parts.push_back({drum, t, gain});
        parts.push_back({skin, t, gain * 0.6f});
        // The gap to the next hit shrinks from 0.22 s towards 0.05 s; at x = 0.5 it is 0.135 s and
        // the gain 0.6. It must stay positive for t to reach ROLL: with a slope above 0.22 it
        // would shrink to nothing first and the loop would never end.
        t += 0.22f - 0.17f * x;
    }
    auto boom = Sweep("", 110, 40, 0.6f, Waveform::Sine, Envelope::Percussive(0.5f), 0.9f);
    auto crash = Noise("", 0.5f, {Kind::HighPass, 1500}, Envelope::Percussive(0.45f), 0.5f, 72);
    parts.push_back({boom, ROLL + 0.05f});
    parts.push_back({crash, ROLL + 0.05f, 0.7f});
    // The wash lasts 1.85 s and so stops just as the boom lands. Its 1.7 s rise is a plain number
    // that does not follow ROLL; change the two together.
    parts.push_back({Noise("", ROLL + 0.05f, {Kind::BandPass, 200, 2500, 1.5f}, {1.7f, 0, 1, 0.1f}, 0.35f, 73)});
    return Mix("boss_intro", parts);
}

// Builds one note from two waves at the same pitch under the same envelope. The level is the
// triangle's; the saw adds its harmonics at 0.6 of that, so 0.45 gives the saw 0.27. Each call
// builds its clips anew.
ClipRef Brass(float hz, float seconds, Envelope envelope, float level) {
    auto edge = Tone("", hz, seconds, Waveform::Saw, envelope, level * 0.6f);
    auto body = Tone("", hz, seconds, Waveform::Triangle, envelope, level);
    return Mix("", {{edge}, {body}});
}

ClipRef BuildBossOutro() {
    // C major up the arpeggio, then the chord held.
    constexpr float C5 = 523.25f, E5 = 659.26f, G5 = 783.99f, C6 = 1046.5f;
    const Envelope note{0.01f, 0.1f, 0.6f, 0.05f};
    const Envelope held{0.02f, 0.3f, 0.5f, 0.4f};
    constexpr float STEP = 0.12f;
    // The short notes last 0.18 s but start 0.12 s apart, so each overlaps the next by 0.06 s. The
    // chord enters at 0.36 s with its top C loudest, and ends at 1.36 s.
    return Mix("boss_outro", {{Brass(C5, 0.18f, note, 0.45f), 0},
                              {Brass(E5, 0.18f, note, 0.45f), STEP},
                              {Brass(G5, 0.18f, note, 0.45f), 2 * STEP},
                              {Brass(C6, 1.0f, held, 0.4f), 3 * STEP},
                              {Brass(G5, 1.0f, held, 0.25f), 3 * STEP},
                              {Brass(E5, 1.0f, held, 0.25f), 3 * STEP}});
}

ClipRef BuildGift() {
    // The classic coin: a short note and a higher one left to ring, twice for a handful.
    auto low = Tone("", 987.77f, 0.09f, Waveform::Square, {0.002f, 0, 1, 0.01f}, 0.35f);
    auto high = Tone("", 1318.5f, 0.3f, Waveform::Square, {0.002f, 0.28f, 0, 0.02f}, 0.35f);
    // The high note enters 0.01 s before the low one ends, so no gap opens between them. The
    // second pair starts while the first high note is still ringing.
    return Mix("gift", {{low, 0}, {high, 0.08f}, {low, 0.16f, 0.6f}, {high, 0.24f, 0.6f}});
}

ClipRef BuildUnlock() {
    constexpr float NOTES[] = {783.99f, 987.77f, 1174.66f, 1567.98f};
    std::vector<Part> parts;
    float t = 0;
    for (float hz : NOTES) {
        parts.push_back({Tone("", hz, 0.38f, Waveform::Triangle, Envelope::Percussive(0.35f), 0.45f), t});
        // Each note outlasts the 0.07 s step, so they pile up into a chord: the fourth starts at
        // 0.21 s, when the first still has 0.17 s to run.
        t += 0.07f;
    }
    return Mix("unlock", parts);
}

ClipRef BuildLocked() {
    auto buzz = Tone("", 180, 0.08f, Waveform::Square, {0.003f, 0, 1, 0.01f}, 0.3f);
    // The second buzz starts 0.04 s after the first ends; an offset of 0.08 or less would run the
    // two together.
    return Mix("locked", {{buzz, 0}, {buzz, 0.12f}});
}

ClipRef BuildSelect() { return Sweep("select", 1200, 1800, 0.12f, Waveform::Sine, Envelope::Percussive(0.1f), 0.5f); }

ClipRef BuildRandomTick() {
    auto tick = Tone("", 2200, 0.04f, Waveform::Triangle, Envelope::Percussive(0.03f), 0.45f);
    auto edge = Noise("", 0.01f, {Kind::HighPass, 4000}, Envelope::Percussive(0.006f), 0.25f, 81);
    return Mix("random_tick", {{tick}, {edge}});
}

} // namespace

ClipRef KnifeThrow() {
    // The first call synthesizes the clip on the caller's time. The language runs this initializer
    // once even if several threads arrive together. The accessors below work the same way.
    static const ClipRef clip = BuildKnifeThrow();
    return clip;
}
ClipRef WoodHit() {
    static const ClipRef clip = BuildWoodHit();
    return clip;
}
ClipRef LastHit() {
    static const ClipRef clip = BuildLastHit();
    return clip;
}
ClipRef KnifeHit() {
    static const ClipRef clip = BuildKnifeHit();
    return clip;
}
ClipRef AppleCut() {
    static const ClipRef clip = BuildAppleCut();
    return clip;
}
ClipRef ButtonClick() {
    static const ClipRef clip = BuildButtonClick();
    return clip;
}
ClipRef CountdownTick() {
    static const ClipRef clip = BuildCountdownTick();
    return clip;
}
ClipRef BossIntro() {
    static const ClipRef clip = BuildBossIntro();
    return clip;
}
ClipRef BossOutro() {
    static const ClipRef clip = BuildBossOutro();
    return clip;
}
ClipRef Gift() {
    static const ClipRef clip = BuildGift();
    return clip;
}
ClipRef Unlock() {
    static const ClipRef clip = BuildUnlock();
    return clip;
}
ClipRef Locked() {
    static const ClipRef clip = BuildLocked();
    return clip;
}
ClipRef Select() {
    static const ClipRef clip = BuildSelect();
    return clip;
}
ClipRef RandomTick() {
    // If a build throws, the static stays unset and the next call tries again.
    static const ClipRef clip = BuildRandomTick();
    return clip;
}

} // namespace skewer::Synth
