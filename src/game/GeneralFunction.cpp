/*
 * Provides the services that outlive a single scene, with a few small UI components.
 * BaseController creates the persistent root when a scene finds none, and GameMaster and
 * GeneralFunction each keep their first instance across loads and destroy later copies.
 * GeneralFunction then serves the apple label, the back key and scene loading, while the menu
 * controller follows events from the menu, the run and the shop.
 */
#include "game/GeneralFunction.hpp"

#include <algorithm>

#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/KnifeShop.hpp"
#include "game/MainMenu.hpp"
#include "game/Toast.hpp"
#include "engine/Device.hpp"
#include "engine/Input.hpp"
#include "engine/Time.hpp"

namespace skewer {

Instance<GeneralFunction> GeneralFunction::intance;
Instance<GameMaster> GameMaster::instance;

void GeneralFunction::OnCreate() {
    if (GeneralFunction* live = intance; live && live != this) {
        app().Destroy(&object());
        return;
    }
    intance = this;
    app().KeepAcrossLoads(&object());
    // The label shows the stored count from the start; later changes arrive through
    // GameManager::Apple.
    SetAppleLabel(GameManager::Apple());
}

void GeneralFunction::SetAppleLabel(int apples) {
    if (appleLbl) appleLbl->SetText(std::to_string(apples));
}

void GeneralFunction::Update() {
    if (Input::GetBackKeyUp()) OnBackKey();
}

void GeneralFunction::OnBackKey() {
    // Unscaled time keeps the exit window running while the game is paused. After a hint at 10.0,
    // a press at 12.9 quits, but one at 13.0 shows the hint again, as the limit itself is
    // excluded.
    const float now = Time::unscaledTime();
    if (now - EscTime < EXIT_WINDOW_SECONDS) {
        Device::Quit();
        return;
    }
    Toast::ShowMessage(EXIT_HINT, 2);
    EscTime = now;
}

void GeneralFunction::LoadSceneByName(const std::string& sceneName) { app().LoadScene(sceneName); }

void GameuUIController::OnCreate() {
    Subscribe(MainMenu::OnStartGame, [this] { SetMenu(false); });
    Subscribe(GamePlayManager::OnStopGame, [this] { SetMenu(true); });
    Subscribe(MainMenu::OnOpenShop, [this] { SetMenu(false); });
    Subscribe(KnifeShop::OnCloseShop, [this] { SetMenu(true); });
}

void GameuUIController::SetMenu(bool enabled) {
    for (const Ref<Object>& element : smallMenuElements)
        if (element) element->SetActive(enabled);
}

void Loading::Update() { transform().localAngle -= rotateSpeed * Time::deltaTime(); }

// Linear between the two aspects and held at the end values outside them. With the defaults, a
// 9:16 window (0.5625) gives about 0.417. The aspects must differ, or the division has no range.
float CanvasHelper::MatchFor(float a, float minAspect, float maxAspect, float minMatch, float maxMatch) {
    if (a > maxAspect) return maxMatch;
    if (a < minAspect) return minMatch;
    return minMatch + (a - minAspect) / (maxAspect - minAspect) * (maxMatch - minMatch);
}

void CanvasHelper::Start() {
    if (!canvasScaler) canvasScaler = object().GetComponent<Canvas>();
    Fit();
}

// Repeated each frame so that a resized window is followed.
void CanvasHelper::Update() { Fit(); }

void CanvasHelper::Fit() {
    const int h = Device::ScreenHeight();
    if (!canvasScaler || h <= 0) return;
    const float a = static_cast<float>(Device::ScreenWidth()) / static_cast<float>(h);
    canvasScaler->matchWidthOrHeight = MatchFor(a, minAspect, maxAspect, minMatch, maxMatch);
}

void GameMaster::OnCreate() {
    if (GameMaster* live = instance; live && live != this) {
        app().Destroy(&object());
        return;
    }
    instance = this;
    app().KeepAcrossLoads(&object());
}

void BaseController::OnCreate() {
    if (!GameMaster::instance && gameMaster) app().Instantiate(gameMaster, {0, 0}, 0);
}

} // namespace skewer
