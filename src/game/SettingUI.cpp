/*
 * Keeps the sound and vibration switches in step between the game's panel, the app's sliders,
 * GameManager and the encrypted store. A change on a control goes through FeedbackSwitches, which
 * writes the value to both places and then raises Changed. The screens answer by showing the
 * current values without notifying, so a refresh cannot set off another change. The panel reads
 * GameManager, while the app's controller reads the store.
 */
#include "game/SettingUI.hpp"

#include "game/GameManager.hpp"
#include "game/SoundManager.hpp"
#include "engine/Device.hpp"
#include "types/Statics.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {

Instance<SettingUI> SettingUI::intance;
Instance<Sound> Sound::instance;
bool HapticFeedbackController::canVibrate = false;

namespace {
// The constant exists for the side effect of its initialiser, which registers the reset during
// static initialisation.
[[maybe_unused]] const bool RESET_REGISTERED = [] {
    Statics::Register([] { HapticFeedbackController::canVibrate = false; });
    return true;
}();

bool ReadSwitch(const char* key) {
    // Absent, or unreadable, reads as on.
    return EncryptedSave::FetchOrDefault<std::optional<bool>>(key).value_or(true);
}
} // namespace

StaticEvent<> FeedbackSwitches::Changed;

void FeedbackSwitches::SetSound(bool on) {
    // Both copies are written before Changed is raised, because the listeners read them again at
    // once.
    GameManager::Sound(on);
    EncryptedSave::Save(HapticAndSoundController::SOUNDS_KEY, on);
    Changed.Invoke();
}

void FeedbackSwitches::SetVibration(bool on) {
    GameManager::Vibration(on);
    EncryptedSave::Save(HapticAndSoundController::HAPTIC_KEY, on);
    Changed.Invoke();
}

// ---- the knife game's panel ----

void SettingUI::OnCreate() {
    // The first panel stays registered; a later one does not replace it while it lives.
    if (!intance) intance = this;
}

void SettingUI::Start() {
    if (soundToggle) {
        // Old handlers are dropped and the current value is set silently before the new handler is
        // added, so starting the panel neither saves nor clicks.
        soundToggle->onValueChanged.Reset();
        soundToggle->SetIsOnWithoutNotify(GameManager::Sound());
        soundToggle->onValueChanged += [](bool on) {
            // The switch must be set first, since PlaybtnSfx checks it.
            FeedbackSwitches::SetSound(on);
            // Switching sound on clicks; switching it off is silent.
            if (SoundManager* sm = SoundManager::instance) sm->PlaybtnSfx();
        };
    }
    if (vibrationToggle) {
        vibrationToggle->onValueChanged.Reset();
        vibrationToggle->SetIsOnWithoutNotify(GameManager::Vibration());
        vibrationToggle->onValueChanged += [](bool on) {
            FeedbackSwitches::SetVibration(on);
            if (on) Device::Vibrate();
        };
    }
    Subscribe(FeedbackSwitches::Changed, [this] { ShowSwitches(); });
}

void SettingUI::ShowSwitches() {
    if (soundToggle) soundToggle->SetIsOnWithoutNotify(GameManager::Sound());
    if (vibrationToggle) vibrationToggle->SetIsOnWithoutNotify(GameManager::Vibration());
}

void SettingUI::ShowUI() {
    if (UIParent) UIParent->SetActive(true);
    if (bg) bg->SetActive(true);
    // The app's switches may have changed the values since the panel started.
    ShowSwitches();
}

void SettingUI::CloseUI() {
    if (UIParent) UIParent->SetActive(false);
    if (bg) bg->SetActive(false);
}

// ---- template click ----

void Sound::OnCreate() { instance = this; }

void Sound::PlayButton(Button type) {
    // The click obeys the game's sound switch, like every other effect.
    const auto i = static_cast<std::size_t>(type);
    // The index is compared with the list's size because the clips are filled in separately; with
    // an empty list even Default, index 0, plays nothing.
    if (!GameManager::Sound() || !audioSource || i >= buttonClips.size()) return;
    audioSource->clip = buttonClips[i];
    audioSource->Play();
}

// ---- the app's switches ----

void HapticAndSoundController::OnCreate() {
    // This loads both fields from the store and so must come before they are pushed into
    // GameManager. Otherwise their initial true would override a saved off.
    ShowSwitches();
    GameManager::Sound(UseSounds);
    GameManager::Vibration(UseHaptic);
    Ref<HapticAndSoundController> self(this);
    if (soundSlider)
        Subscribe(soundSlider->onValueChanged, [self](float) {
            if (self) self->ToggleSoundPref();
        });
    if (hapticSlider)
        Subscribe(hapticSlider->onValueChanged, [self](float) {
            if (self) self->ToggleHapticPref();
        });
    // The game's settings panel may change the same switches while this screen lives.
    Subscribe(FeedbackSwitches::Changed, [self] {
        if (self) self->ShowSwitches();
    });
}

void HapticAndSoundController::ShowSwitches() {
    UseHaptic = ReadSwitch(HAPTIC_KEY);
    UseSounds = ReadSwitch(SOUNDS_KEY);
    if (soundSlider) soundSlider->SetValueWithoutNotify(UseSounds ? 1.0f : 0.0f);
    if (hapticSlider) hapticSlider->SetValueWithoutNotify(UseHaptic ? 1.0f : 0.0f);
}

void HapticAndSoundController::ToggleSoundPref() {
    // The slider serves as a switch: exactly 1 means on, while 0.5 or a missing slider means off.
    FeedbackSwitches::SetSound(soundSlider && soundSlider->value() == 1.0f);
    // The field is taken from the store again, so it follows what a later read will return,
    // including the fallback to on.
    UseSounds = ReadSwitch(SOUNDS_KEY);
    GameManager::Sound(UseSounds);
}

void HapticAndSoundController::ToggleHapticPref() {
    FeedbackSwitches::SetVibration(hapticSlider && hapticSlider->value() == 1.0f);
    UseHaptic = ReadSwitch(HAPTIC_KEY);
    GameManager::Vibration(UseHaptic);
}

void HapticAndSoundController::PerformSoundAndHaptic() {
    // Two switches apply to the pulse: UseHaptic here and the game's vibration switch inside
    // Vibrate.
    if (UseHaptic) HapticFeedbackController::Vibrate(VibrationStrengthMS);
    if (UseSounds && soundSource) soundSource->Play();
}

// ---- the vibrator ----

void HapticFeedbackController::Vibrate(long milliseconds) {
    // The device is obtained on first use; this platform always has one (the backend rumbles a
    // game controller or logs the pulse).
    canVibrate = true;
    // The flag above is set even with vibration switched off; the switch holds back only the
    // pulse.
    if (!GameManager::Vibration()) return;
    Device::Vibrate(static_cast<int>(milliseconds));
}

void HapticFeedbackController::Vibrate() {
    canVibrate = true;
    if (GameManager::Vibration()) Device::Vibrate();
}

void HapticFeedbackWrapper::Vibrate() {
    // This canVibrate is the component's own field, separate from the controller's static one.
    if (canVibrate) HapticFeedbackController::Vibrate(vibrationStrength);
}

} // namespace skewer
