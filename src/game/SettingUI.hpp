#pragma once
#include <vector>

#include "engine/audio/Audio.hpp"
#include "engine/Event.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {

// The knife game's settings panel: the sound and vibration switches.
class SettingUI : public Component {
public:
    static Instance<SettingUI> intance;
    Ref<Toggle> soundToggle;
    Ref<Toggle> vibrationToggle;
    Ref<Object> UIParent;
    Ref<Object> bg;

    void ShowUI();
    void CloseUI();

protected:
    void OnCreate() override;
    void Start() override;

private:
    void ShowSwitches();
};

// The click of a few template buttons.
class Sound : public Component {
public:
    enum class Button { Default = 0 };
    static Instance<Sound> instance;
    Ref<AudioSource> audioSource;
    Ref<AudioSource> loopAudioSource;
    std::vector<ClipRef> buttonClips;
    std::vector<ClipRef> otherClips;

    // Plays the clip once, when the game's sound switch is on.
    void PlayButton(Button type);

protected:
    void OnCreate() override;
};

// The app's settings switches: feedback sound and haptics, kept in the encrypted store and pushed
// into the game's switches.
class HapticAndSoundController : public Component {
public:
    long VibrationStrengthMS = 30;
    bool UseHaptic = true;
    bool UseSounds = true;
    Ref<AudioSource> soundSource;
    Ref<Slider> soundSlider;
    Ref<Slider> hapticSlider;

    static constexpr const char* SOUNDS_KEY = "useSounds";
    static constexpr const char* HAPTIC_KEY = "canVibrate";

    void ToggleSoundPref();
    void ToggleHapticPref();
    void PerformSoundAndHaptic();

protected:
    void OnCreate() override;

private:
    void ShowSwitches();
};

// The device's vibrator. On this platform the backend vibrates a game controller that can rumble
// and logs the pulse otherwise.
class HapticFeedbackController {
public:
    static bool canVibrate;
    static void Vibrate(long milliseconds);
    static void Vibrate();
    static void Cancel() {}
    static bool HasVibrator() { return true; }
    static bool isAndroid() { return true; }
};

// A button's haptic pulse.
class HapticFeedbackWrapper : public Component {
public:
    bool canVibrate = true;
    long vibrationStrength = 30;
    void Vibrate();
};

// The game's and the app's switches agree: each switch saves both keys, and every settings
// screen that is open hears the change and shows it.
namespace FeedbackSwitches {
void SetSound(bool on);
void SetVibration(bool on);
// Raised after either switch changed.
extern StaticEvent<> Changed;
} // namespace FeedbackSwitches

} // namespace skewer
