#pragma once
#include <functional>
#include <string>

#include "engine/Event.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"

namespace skewer {

// The full-screen cover that hides a scene change: fade out, load, and the new scene fades in.
// Its "animation" is an opacity fade of the cover; `state` names where it stands.
class ScreenFader : public Component {
public:
    static Instance<ScreenFader> instance;
    static constexpr float DURATION = 0.37f;
    static constexpr const char* STATE_OUT = "ScreenFader_Out";
    static constexpr const char* STATE_IN = "ScreenFader_In";

    Ref<Object> image;  // the cover, shown while it covers the screen
    std::string state = STATE_IN;

    void GotoScene(const std::string& sceneName);
    void FadeOut(std::function<void()> onComplete = {});
    void FadeIn(std::function<void()> onComplete = {});

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnSceneLoaded();
    Event<const std::string&, int>::Subscription sceneLoaded_;
};

// Scene loading with or without the fader. Scenes load by name, so a change of build order
// cannot send the player to the wrong scene.
class CUtils {
public:
    // With the fader, fades out first; it needs a registered fader (else it loads at once).
    static void LoadScene(const std::string& sceneName, bool useScreenFader);
};

} // namespace skewer
