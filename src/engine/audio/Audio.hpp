#pragma once
// Sound: clips made from code, sources that play them on objects, one-shots, and the synthesiser
// that builds the game's effects. The backend mixes; here is only what is played and how loud.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "types/Math.hpp"
#include "engine/Object.hpp"

namespace skewer {

// A sound made from code: mono samples in [-1, 1].
struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<float> samples;
    float length() const { return samples.empty() ? 0.0f : static_cast<float>(samples.size()) / static_cast<float>(sampleRate); }
};

using ClipRef = std::shared_ptr<const AudioClip>;

// Plays clips on its object. Volume and mute are read every frame and applied to the voices that
// are playing; clip and loop are read when playing starts. Hiding or destroying the object, or
// disabling the source, stops its voices.
//
// Mute means "nothing sounds and nothing is sent to the device": playing a muted source starts no
// voice at all (the game's sound switch relies on no effect reaching the device). A muted source
// still counts as playing for the clip's length, or until stopped when it loops, and a muted loop
// that is unmuted starts sounding then, from its beginning.
class AudioSource : public Component {
public:
    ClipRef clip;
    bool loop = false;
    float volume = 1;  // 0..1
    bool mute = false;
    // Play when the source is shown (its creation included). A scene sets it before the source is
    // created, so inside the scene builder.
    bool playOnAwake = false;

    // Starts the clip from its beginning, replacing what this source was playing. Nothing happens
    // without a clip or while the source is hidden or disabled.
    void Play();
    // Stops the clip and the one-shots of this source.
    void Stop();
    bool isPlaying() const;
    // Plays `shot` once over whatever the source plays, at `volumeScale` × the source's volume.
    void PlayOneShot(const ClipRef& shot, float volumeScale = 1);

    // The backend's voice of the current clip; 0 when none sounds.
    int voice() const { return voice_; }

protected:
    void OnEnable() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Shot {
        int voice;
        float scale;
    };
    float Loudness(float scale) const;
    void StartVoice();
    void StopMain();
    double Now() const;

    int voice_ = 0;
    ClipRef playing_;  // the clip of the current play (the field may change meanwhile)
    bool playingLoop_ = false;
    std::vector<Shot> shots_;
    // A play that is silent because of mute; a one-time play ends at `silentUntil_` (unscaled s).
    bool silentPlay_ = false;
    double silentUntil_ = 0;
    float appliedVolume_ = 1;
    bool appliedMute_ = false;
};

class Audio {
public:
    // A fire-and-forget one-shot for the effects that need no source of their own. The game is
    // flat, so the position is kept (lastPointPosition) but does not pan or attenuate. Returns the
    // voice, or 0 when nothing plays (no clip, no app, no sound device).
    static int PlayClipAtPoint(const ClipRef& clip, Vec2 position, float volume = 1);
    static Vec2 lastPointPosition();
};

enum class Waveform { Sine, Square, Triangle, Saw };

// Amplitude over a sound's life: rises over `attack`, falls over `decay` towards `sustain`
// (exponentially, as struck things do), holds, and fades to silence over the last `release`
// seconds. Every sound starts and ends at zero, so none clicks and loops join cleanly.
struct Envelope {
    float attack = 0.005f;
    float decay = 0;
    float sustain = 1;
    float release = 0.01f;
    // A struck sound: an instant attack and a decay to silence over `decay` seconds.
    static Envelope Percussive(float decay) { return {0.001f, decay, 0, 0.005f}; }
};

// A resonant state-variable filter whose cutoff may glide exponentially to `cutoffEnd`.
struct Filter {
    enum class Kind { None, LowPass, HighPass, BandPass };
    Kind kind = Kind::None;
    float cutoff = 1000;   // Hz
    float cutoffEnd = 0;   // Hz at the end of the sound; 0 keeps `cutoff`
    float resonance = 0.707f;  // Q
};

// Clips built from code, deterministic to the sample: the same call gives the same samples on
// every run. All clips are mono at 44.1 kHz and peak at no more than PEAK; `amplitude` is the peak
// a sound reaches (noise is scaled to it after filtering).
namespace Synth {

constexpr int SAMPLE_RATE = 44100;
constexpr float PEAK = 0.9f;

ClipRef Tone(std::string name, float frequency, float seconds, Waveform waveform = Waveform::Sine,
             Envelope envelope = {}, float amplitude = 0.8f);
// A tone whose pitch glides exponentially from `fromHz` to `toHz`.
ClipRef Sweep(std::string name, float fromHz, float toHz, float seconds, Waveform waveform = Waveform::Sine,
              Envelope envelope = {}, float amplitude = 0.8f);
ClipRef Noise(std::string name, float seconds, Filter filter = {}, Envelope envelope = {}, float amplitude = 0.8f,
              std::uint32_t seed = 1);

// A clip placed in a mix, `offset` seconds from its start, scaled by `gain`.
struct Part {
    ClipRef clip;
    float offset = 0;
    float gain = 1;
};
// Sums the parts. The result lasts `seconds` (cut or padded with silence), or until the last part
// ends when `seconds` is 0. A sum louder than PEAK is scaled down to it as a whole.
ClipRef Mix(std::string name, const std::vector<Part>& parts, float seconds = 0);

// The game's effects, each built once and shared.
ClipRef KnifeThrow();     // "knife_throw": a whoosh
ClipRef WoodHit();        // "wood_hit": a knife sticking in the wheel
ClipRef LastHit();        // "last_hit": the last knife of a wheel
ClipRef KnifeHit();       // "knife_hit": a knife striking a knife
ClipRef AppleCut();       // "apple_cut"
ClipRef ButtonClick();    // "button_click"
ClipRef CountdownTick();  // "countdown_tick": one tick per half second, made to loop
ClipRef BossIntro();      // "boss_intro": a drum roll rising into the fight
ClipRef BossOutro();      // "boss_outro": a fanfare
ClipRef Gift();           // "gift": coins
ClipRef Unlock();         // "unlock": a new knife
ClipRef Locked();         // "locked": pointing at a knife not owned yet
ClipRef Select();         // "select": choosing an owned knife
ClipRef RandomTick();     // "random_tick": one step of the random draw

} // namespace Synth

} // namespace skewer
