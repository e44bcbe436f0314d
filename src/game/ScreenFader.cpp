/*
 * Hides a scene change behind a cover and offers the game's scene loading by name. A faded load
 * runs as a chain: FadeOut, the load once DURATION has passed, then FadeIn from the sceneLoaded
 * event if the state is still out.
 */
#include "game/ScreenFader.hpp"

#include "engine/App.hpp"
#include "types/Log.hpp"
#include "engine/Tween.hpp"

namespace skewer {

Instance<ScreenFader> ScreenFader::instance;

void ScreenFader::OnCreate() {
    instance = this;
    if (image) image->SetActive(false);
}

void ScreenFader::OnEnable() {
    sceneLoaded_ = app().sceneLoaded += [this](const std::string&, int) { OnSceneLoaded(); };
}

void ScreenFader::OnDisable() {
    app().sceneLoaded -= sceneLoaded_;
    sceneLoaded_ = {};
}

void ScreenFader::OnSceneLoaded() {
    if (state == STATE_OUT) FadeIn();
}

void ScreenFader::GotoScene(const std::string& sceneName) {
    FadeOut([sceneName] { CUtils::LoadScene(sceneName, false); });
}

void ScreenFader::FadeOut(std::function<void()> onComplete) {
    state = STATE_OUT;
    if (image) {
        Tween::CancelAll(image.get());
        image->opacity = 0;
        image->SetActive(true);
        Tween::Fade(image.get(), 1, DURATION);
    }
    // The callback hangs on a timer and not on the tween, so a scene still loads when no cover
    // image is set.
    Invoke(
        [onComplete] {
            if (onComplete) onComplete();
        },
        DURATION);
}

void ScreenFader::FadeIn(std::function<void()> onComplete) {
    state = STATE_IN;
    if (image) {
        Tween::CancelAll(image.get());
        Tween::Fade(image.get(), 0, DURATION);
    }
    Invoke(
        [this, onComplete] {
            // A fade-out begun during the wait has changed the state; hiding the cover then would
            // expose the screen in mid-change. The callback runs either way.
            if (image && state == STATE_IN) image->SetActive(false);
            if (onComplete) onComplete();
        },
        DURATION);
}

void CUtils::LoadScene(const std::string& sceneName, bool useScreenFader) {
    App* app = App::current();
    if (!app) return;
    if (useScreenFader) {
        if (ScreenFader* fader = ScreenFader::instance) {
            fader->GotoScene(sceneName);
            return;
        }
        Log::Error("no screen fader in this scene; the scene loads without it");
    }
    app->LoadScene(sceneName);
}

} // namespace skewer
