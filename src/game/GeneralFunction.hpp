#pragma once
#include <string>

#include "engine/App.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {

// One for the whole app, on the persistent root object: shows the apple count, answers the
// device's back key (a hint first, quitting on a second press within 3 s) and loads scenes.
class GeneralFunction : public Component {
public:
    static Instance<GeneralFunction> intance;

    Ref<Text> appleLbl;
    float EscTime = 0;  // unscaled seconds of the last back press that showed the hint

    static constexpr float EXIT_WINDOW_SECONDS = 3.0f;
    static constexpr const char* EXIT_HINT = "Press again to exit game";

    const std::string& LoadedSceneName() const { return app().activeSceneName(); }
    void LoadSceneByName(const std::string& sceneName);
    void SetAppleLabel(int apples);
    // What a release of the back key does.
    void OnBackKey();

protected:
    void OnCreate() override;
    void Update() override;
};

// Shows or hides the compact menu elements while a run or the shop from the home menu is open.
class GameuUIController : public Component {
public:
    std::vector<Ref<Object>> smallMenuElements;
    void SetMenu(bool enabled);

protected:
    void OnCreate() override;
};

// Turns its element continuously.
class Loading : public Component {
public:
    float rotateSpeed = 200;  // degrees per second

protected:
    void Update() override;
};

// Blends the canvas's width-or-height match with the window's aspect.
class CanvasHelper : public Component {
public:
    float minAspect = 9.0f / 21.0f;
    float maxAspect = 3.0f / 4.0f;
    float minMatch = 0;
    float maxMatch = 1;
    Ref<Canvas> canvasScaler;
    static float MatchFor(float aspect, float minAspect, float maxAspect, float minMatch, float maxMatch);

protected:
    void Start() override;
    void Update() override;

private:
    void Fit();
};

// The persistent root object: made once by the first scene controller, kept across loads; a
// later copy removes itself.
class GameMaster : public Component {
public:
    static Instance<GameMaster> instance;

protected:
    void OnCreate() override;
};

// Base of the scene controllers: makes the persistent root object when none exists yet.
class BaseController : public Component {
public:
    Template gameMaster;
    std::string sceneName;

protected:
    void OnCreate() override;
};
class HomeController : public BaseController {};
class GameController : public BaseController {};

} // namespace skewer
