#pragma once
#include "engine/audio/Audio.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"

namespace skewer {

// The knife game's effect player, one for the whole app. It obeys the game's sound switch.
class SoundManager : public Component {
public:
    static Instance<SoundManager> instance;

    Ref<AudioSource> efxSource;  // plays the countdown
    ClipRef btnSfx;
    ClipRef timeSfx;

    // A one-shot at the main camera, when sound is on and the clip is set.
    void PlaySingle(const ClipRef& clip, float vol);
    void PlayTimerSound();
    // Stops the countdown and clears the source, whatever the switch.
    void StopTimerSound();
    void PlaybtnSfx();
    void playVibrate();

protected:
    void OnCreate() override;
};

} // namespace skewer
