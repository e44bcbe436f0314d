#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/App.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/Event.hpp"
#include "types/Math.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"

namespace skewer {

class Circle;
class Knife;

// A boss wheel with its name, as the scene lists them.
struct Bosses {
    std::string Bossname;
    Template BossTemplate;
};

// Runs one run of the knife game in the game scene: builds each stage's wheel, hands out one knife
// at a time, throws it on a press, advances the stages with a boss every fifth, and on a failed
// throw offers the run's one continue for a points advertisement, then the game-over screen.
//
// The UI elements are objects of the scene: panels and buttons are shown and hidden, labels carry a
// Text, images an image element (colour, fill).
class GamePlayManager : public Component {
public:
    static Instance<GamePlayManager> instance;

    // ---- scene values ----
    std::vector<Template> circleTemplates;
    std::vector<Bosses> BossTemplates;
    Ref<Object> circleSpawnPoint;
    Template knifeTemplate;
    Ref<Object> KnifeSpawnPoint;
    float knifeHeightByScreen = 0.1f;
    Template AppleTemplate;
    Ref<Object> lblScore;
    Ref<Object> lblStage;
    std::vector<Ref<Object>> stageIcons;
    Color stageIconActiveColor = Color::White();
    Color stageIconNormalColor = Color::Hex(0x555555);
    Ref<Object> bossFightStart;
    Ref<Object> bossIntroName;  // label of the intro banner that names the coming boss
    Ref<Object> bossFightEnd;
    Ref<Object> nextButton;
    Ref<Object> bossOkButton;
    Ref<Object> bossPointsViewItem;
    Ref<Object> bossPointsItem;
    std::vector<ClipRef> bossFightStartSounds;
    std::vector<ClipRef> bossFightEndSounds;
    Ref<Object> adsShowView;
    Ref<Object> adTimerImage;
    Ref<Object> adSocreLbl;
    Ref<Object> continueButton;
    Ref<Object> noThanksButton;
    Ref<Object> okButton;
    Ref<Object> knifeGlowItem;
    Ref<Object> pointsViewItem;
    Ref<Object> pointsItem;
    Ref<Object> gameOverView;
    Ref<Object> gameOverSocreLbl;
    Ref<Object> gameOverStageLbl;
    Ref<Object> newBestScore;
    int cLevel = 1;
    bool isDebug = false;

    // ---- run state ----
    std::string currentBossName;
    Ref<Circle> currentCircle;
    Ref<Knife> currentKnife;
    bool usedAdContinue = false;
    int totalSpawnKnife = 0;
    float knifeScale = 1;
    TaskHandle currentShowingAdsPopup;
    // The boss of the coming boss stage, drawn when its intro starts so that the banner can name
    // it; -1 when none is drawn yet (then the stage draws its own).
    int upcomingBoss = -1;

    // A request for a points advertisement; the listener calls the callback once with the points
    // it credited (0 when none), or never when the player skipped the video.
    using PointsCallback = std::function<void(int)>;
    static StaticEvent<PointsCallback> OnShowPointsAd;
    // Raised when the player leaves the run for the home screen.
    static StaticEvent<> OnStopGame;

    static constexpr const char* GAME_SCENE = "GameScene";
    static constexpr const char* HOME_SCENE = "HomeScene";

    void StartGame();
    void SetupGame();
    void SpawnCircle();
    Task GenerateKnife();
    void NextLevel();
    Task OnBossFightStart();
    void OnBossFightEnd();
    void BossFightEndNextClicked();
    void BossFightOkClicked();
    void UpdateLable();
    void GameOver();
    Task ShowAdPopup();
    void OnShowAds();
    void AdShowSucessfully();
    void CancleAdsShow();
    void ShowGameOverPopup();
    void RestartGame();
    void BackToHome();
    void OpenShop();
    void SettingClick();
    void ShareClick();
    bool IsAdAvailable() const { return true; }
    // What a press of the primary pointer does: throws the knife in hand, if there is one that
    // has not been thrown. Update calls it in the frame the press is seen.
    void ThrowOnPress();

protected:
    void OnCreate() override;
    void Start() override;
    void Update() override;

private:
    void Click();
    int DrawBoss();
    Task ShareScreenshot();
};

} // namespace skewer
