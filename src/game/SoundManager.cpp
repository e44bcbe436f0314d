/*
 * Plays the knife game's effects from one object that survives scene loads. One-shots sound at the
 * main camera, or at the origin without one, while the countdown has its own source so that it can
 * be stopped.
 */
#include "game/SoundManager.hpp"

#include "game/GameManager.hpp"
#include "engine/App.hpp"
#include "engine/Device.hpp"
#include "engine/render/Render.hpp"

namespace skewer {

Instance<SoundManager> SoundManager::instance;

void SoundManager::OnCreate() {
    // A second copy removes itself and returns before registering, so the first one stays in use.
    if (instance && instance != this) {
        app().Destroy(&object());
        return;
    }
    instance = this;
    app().KeepAcrossLoads(&object());
}

void SoundManager::PlaySingle(const ClipRef& clip, float vol) {
    if (!GameManager::Sound() || !clip) return;
    const Camera* cam = Camera::main();
    Audio::PlayClipAtPoint(clip, cam ? cam->transform().position() : Vec2{0, 0}, vol);
}

void SoundManager::PlayTimerSound() {
    if (!GameManager::Sound() || !efxSource) return;
    efxSource->clip = timeSfx;
    efxSource->Play();
}

void SoundManager::StopTimerSound() {
    if (!efxSource) return;
    efxSource->Stop();
    efxSource->clip = nullptr;
}

void SoundManager::PlaybtnSfx() { PlaySingle(btnSfx, 1); }

void SoundManager::playVibrate() {
    if (GameManager::Vibration()) Device::Vibrate();
}

} // namespace skewer
