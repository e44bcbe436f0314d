/*
 * Drives a run from its first wheel to the game-over screen. SetupGame builds a stage,
 * GenerateKnife supplies the next knife once the spawn point is empty, and each accepted press
 * throws the current knife and queues that task again. NextLevel moves on, either straight to
 * SetupGame or through the boss intro or boss end panel, which call it later. A failed throw
 * arrives at GameOver, which offers one continue and otherwise shows the result. GameManager holds
 * the score, stage and game-over flag that these steps share, and its setters call back into
 * UpdateLable.
 */
#include "game/GamePlayManager.hpp"

#include <algorithm>
#include <string>

#include "game/BossTier.hpp"
#include "game/Circle.hpp"
#include "game/GameManager.hpp"
#include "game/GeneralFunction.hpp"
#include "game/Knife.hpp"
#include "game/KnifeCounter.hpp"
#include "game/KnifeShop.hpp"
#include "game/SettingUI.hpp"
#include "game/SoundManager.hpp"
#include "game/Toast.hpp"
#include "engine/Input.hpp"
#include "types/Decimal.hpp"
#include "types/Log.hpp"
#include "engine/Random.hpp"
#include "engine/render/Render.hpp"
#include "services/Share.hpp"
#include "engine/Time.hpp"
#include "engine/Tween.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {

Instance<GamePlayManager> GamePlayManager::instance;
StaticEvent<GamePlayManager::PointsCallback> GamePlayManager::OnShowPointsAd;
StaticEvent<> GamePlayManager::OnStopGame;

namespace {
// Like the label and image helpers below, does nothing when the reference is empty, so a scene may
// leave a UI element unassigned.
void Show(const Ref<Object>& o, bool shown) {
    if (Object* obj = o.get()) obj->SetActive(shown);
}

void SetLabel(const Ref<Object>& o, const std::string& text) {
    if (Object* obj = o.get())
        if (Text* t = obj->GetComponent<Text>()) t->text = text;
}

void SetLabelColor(const Ref<Object>& o, Color color) {
    if (Object* obj = o.get())
        if (Text* t = obj->GetComponent<Text>()) t->color = color;
}

void SetImageColor(const Ref<Object>& o, Color color) {
    if (Object* obj = o.get())
        if (UiImage* image = obj->GetComponent<UiImage>()) image->color = color;
}

void SetFill(const Ref<Object>& o, float fill) {
    if (Object* obj = o.get())
        if (UiImage* image = obj->GetComponent<UiImage>()) image->fillAmount = fill;
}

void PlayOneOf(const std::vector<ClipRef>& clips) {
    if (clips.empty()) return;
    // The last clip of a list is never drawn, as the scene's lists are made for.
    const int index = Random::Range(0, static_cast<int>(clips.size()) - 1);
    if (SoundManager* sm = SoundManager::instance) sm->PlaySingle(clips[static_cast<std::size_t>(index)], 1);
}

// The world height of a freshly built object's picture.
float SpriteHeight(Object& obj) {
    const SpriteRenderer* r = obj.GetComponentInChildren<SpriteRenderer>(true);
    return r ? r->bounds().size.y : 0.0f;
}

float SpriteWidth(Object& obj) {
    const SpriteRenderer* r = obj.GetComponentInChildren<SpriteRenderer>(true);
    return r ? r->bounds().size.x : 0.0f;
}
} // namespace

void GamePlayManager::OnCreate() {
    Time::SetTargetFrameRate(60);
    Time::SetVSyncCount(0);
    // Has to be set before StartGame writes score and stage, because those setters reach
    // UpdateLable through this pointer.
    if (!instance) instance = this;
}

void GamePlayManager::Start() { StartGame(); }

void GamePlayManager::Click() {
    if (SoundManager* sm = SoundManager::instance) sm->PlaySingle(sm->btnSfx, 1);
}

// ---- the run and its stages ----

void GamePlayManager::StartGame() {
    GameManager::score(0);
    GameManager::Stage(1);
    GameManager::isGameOver = false;
    usedAdContinue = false;
    // The debug start replaces stage 1 before SetupGame reads the stage to choose a wheel.
    if (isDebug) GameManager::Stage(cLevel);
    SetupGame();
}

// The order matters: the counter and GenerateKnife both read totalKnife from the wheel that
// SpawnCircle has just made, and the knife count must be back at 0 before the first knife is
// requested.
void GamePlayManager::SetupGame() {
    SpawnCircle();
    if (KnifeCounter* counter = KnifeCounter::intance) counter->setUpCounter(currentCircle ? currentCircle->totalKnife : 0);
    totalSpawnKnife = 0;
    StartTask(GenerateKnife());
}

void GamePlayManager::SpawnCircle() {
    const Vec2 at = circleSpawnPoint ? circleSpawnPoint->transform().position() : Vec2{0, 0};
    Object* parent = circleSpawnPoint.get();
    const int stage = GameManager::Stage();
    Object* wheel = nullptr;
    // Stages 5, 10, 15 and so on are boss stages and take their wheel from BossTemplates; the
    // others use circleTemplates.
    if (stage % 5 == 0) {
        if (BossTemplates.empty()) {
            Log::Error("the game scene has no boss wheels; stage " + std::to_string(stage) + " cannot be built");
            return;
        }
        const Bosses& boss = BossTemplates[static_cast<std::size_t>(DrawBoss())];
        wheel = app().Instantiate(boss.BossTemplate, at, 0, parent);
        // Before the wheel starts: its knives and program are those of this boss's return.
        if (Circle* c = wheel ? wheel->GetComponent<Circle>() : nullptr)
            BossTier::Apply(BossTier::ForStage(stage), c->totalKnife, c->RandomRotation, c->RandomLevels);
        currentBossName = "Boss : " + boss.Bossname;
        UpdateLable();
    } else {
        const int count = static_cast<int>(circleTemplates.size());
        if (count == 0) {
            Log::Error("the game scene has no wheels; stage " + std::to_string(stage) + " cannot be built");
            return;
        }
        // Up to stage 50 the wheel is fixed by position: stage 1 takes index 0 and stage 7 index
        // 6. Boss stages never get here, so the entries at 4, 9, 14 and so on are passed over in
        // this range. From stage 51 on the wheel is drawn at random, starting from index 11.
        int index = stage <= 50 ? stage - 1 : Random::Range(11, count - 1);
        if (index < 0 || index >= count) {
            // Only a debug start stage or a short wheel list can get here.
            Log::Error("stage " + std::to_string(stage) + " has no wheel of its own; the nearest one is used");
            index = std::clamp(index, 0, count - 1);
        }
        wheel = app().Instantiate(circleTemplates[static_cast<std::size_t>(index)], at, 0, parent);
    }
    if (!wheel) return;
    // The wheel may fill at most half the screen's width and is never enlarged. With a screen 6
    // wide, a wheel 4 wide gets 6 * 0.5 / 4 = 0.75, while one 2 wide would get 1.5 and is held at
    // 1. The width is read before the scale drops to 0.2 for the pop-in.
    const float b = SpriteWidth(*wheel);
    const float fit = b > 0 ? std::min(GameManager::ScreenWidth() * 0.5f / b, 1.0f) : 1.0f;
    wheel->transform().localScale = {0.2f, 0.2f};
    Tween::Scale(wheel, {fit, fit}, 0.3f).SetEase(Ease::OutBounce);
    currentCircle = wheel->GetComponent<Circle>();
    // The wheel is told its final scale, since its transform is still growing from 0.2 at this
    // point.
    if (currentCircle) currentCircle->circleScale = fit;
}

// Supplies one knife per call. The wait holds it until the previous knife is no longer a child of
// the spawn point, and the wheel, the knife count and the game-over flag are checked only
// afterwards because they can change meanwhile. With totalKnife at 7, the call after the seventh
// knife ends without making another.
Task GamePlayManager::GenerateKnife() {
    co_await Until([this] { return !KnifeSpawnPoint || KnifeSpawnPoint->transform().childCount() == 0; });
    if (!currentCircle || !KnifeSpawnPoint) co_return;
    if (totalSpawnKnife >= currentCircle->totalKnife) co_return;
    if (GameManager::isGameOver) co_return;
    totalSpawnKnife += 1;
    const Template& tmpl = GameManager::selectedKnifeTemplate ? GameManager::selectedKnifeTemplate : knifeTemplate;
    Object* spawn = KnifeSpawnPoint.get();
    // Starts two units below the spawn point; the tween then slides it up to local height 0 in 0.1
    // seconds.
    Object* obj = app().Instantiate(tmpl, spawn->transform().position() + Vec2{0, -2}, 0, spawn);
    if (!obj) co_return;
    const float h = SpriteHeight(*obj);
    // Scales the knife to a fixed share of the screen's height. With the default share 0.1, a
    // screen 10 high and a picture 2 high give 10 * 0.1 / 2 = 0.5. A knife without a measurable
    // picture keeps scale 1.
    knifeScale = h > 0 ? GameManager::ScreenHeight() * knifeHeightByScreen / h : 1.0f;
    obj->transform().localScale = {knifeScale, knifeScale};
    Tween::LocalMoveY(obj, 0, 0.1f);
    obj->name = "Knife" + std::to_string(totalSpawnKnife);
    currentKnife = obj->GetComponent<Knife>();
}

void GamePlayManager::Update() {
    // A press that a button or a panel took is the UI's, also when its handler hid it since.
    if (Input::GetPointerDown() && !Input::IsPointerOverUi()) ThrowOnPress();
    else if (Input::GetActionKeyDown()) ThrowOnPress();
}

// A knife whose isFire is already set is ignored, so pressing again before the next knife appears
// throws nothing. The GenerateKnife task started here waits until the thrown knife has left the
// spawn point.
void GamePlayManager::ThrowOnPress() {
    if (paused_) return;
    Knife* knife = currentKnife.get();
    if (!knife || knife->isFire) return;
    if (KnifeCounter* counter = KnifeCounter::intance) counter->setHitedKnife(totalSpawnKnife);
    knife->ThrowKnife();
    StartTask(GenerateKnife());
}

// Chooses the route by the stage just finished. Leaving 3 sets 4 and builds it after 0.3 seconds;
// leaving 4 sets 5 and plays the boss intro; leaving 5 sets 6 but only opens the boss end panel,
// and stage 6 is built when BossFightOkClicked runs.
void GamePlayManager::NextLevel() {
    Log::Debug("Next Level");
    if (Circle* circle = currentCircle.get()) circle->DestroyMeAndAllKnives();
    const int old = GameManager::Stage();
    GameManager::Stage(old + 1);
    if (old % 5 == 0) {
        OnBossFightEnd();
        return;
    }
    if ((old + 1) % 5 != 0)
        Invoke([this] { SetupGame(); }, 0.3f);
    else
        StartTask(OnBossFightStart());
}

// ---- bosses ----

int GamePlayManager::DrawBoss() {
    const int count = static_cast<int>(BossTemplates.size());
    int drawn = upcomingBoss;
    upcomingBoss = -1;
    if (drawn < 0 || drawn >= count) drawn = Random::Range(0, count);
    return drawn;
}

Task GamePlayManager::OnBossFightStart() {
    if (!BossTemplates.empty()) {
        // Kept for DrawBoss, which SetupGame reaches through SpawnCircle after the two-second
        // banner.
        upcomingBoss = Random::Range(0, static_cast<int>(BossTemplates.size()));
        const Bosses& boss = BossTemplates[static_cast<std::size_t>(upcomingBoss)];
        // The stage label names this boss during its intro, not the one before it.
        currentBossName = "Boss : " + boss.Bossname;
        UpdateLable();
        SetLabel(bossIntroName, boss.Bossname);
    }
    Show(bossFightStart, true);
    PlayOneOf(bossFightStartSounds);
    co_await Seconds(2);
    Show(bossFightStart, false);
    SetupGame();
}

// The panel is reused for each boss, so its buttons and points view are put back to their first
// state before it is shown.
void GamePlayManager::OnBossFightEnd() {
    Show(nextButton, true);
    Show(bossOkButton, false);
    Show(bossPointsViewItem, false);
    Show(bossFightEnd, true);
    PlayOneOf(bossFightEndSounds);
}

void GamePlayManager::BossFightEndNextClicked() {
    // The callback may come after the scene is gone, so it holds a Ref and does nothing once this
    // object no longer exists. Next gives way to OK even with 0 points; only the points view needs
    // a positive number.
    OnShowPointsAd.Invoke(PointsCallback([self = Ref<GamePlayManager>(this)](int points) {
        GamePlayManager* g = self.get();
        if (!g) return;
        if (points > 0) {
            Show(g->bossPointsViewItem, true);
            SetLabel(g->bossPointsItem, FormatCount(points));
        }
        Show(g->nextButton, false);
        Show(g->bossOkButton, true);
    }));
}

void GamePlayManager::BossFightOkClicked() {
    Show(bossPointsViewItem, false);
    Show(nextButton, true);
    Show(bossOkButton, false);
    Show(bossFightEnd, false);
    // NextLevel has already raised the stage, so this builds the one after the boss.
    SetupGame();
}

// ---- labels ----

void GamePlayManager::UpdateLable() {
    const int stage = GameManager::Stage();
    SetLabel(lblScore, std::to_string(GameManager::score()));
    const int icons = static_cast<int>(stageIcons.size());
    if (stage % 5 != 0) {
        SetLabel(lblStage, "STAGE " + std::to_string(stage));
        for (int i = 0; i < icons; ++i) {
            const Ref<Object>& icon = stageIcons[static_cast<std::size_t>(i)];
            Show(icon, true);
            // Lights as many icons as the remainder of the stage number: with five icons, stage 3
            // lights the first three, and stage 7 lights two because 7 % 5 = 2.
            SetImageColor(icon, stage % icons > i ? stageIconActiveColor : stageIconNormalColor);
        }
        SetLabelColor(lblStage, stageIconNormalColor);
    } else {
        // A boss stage hides all icons but the last and shows the boss's name instead of the stage
        // number.
        for (int i = 0; i + 1 < icons; ++i) Show(stageIcons[static_cast<std::size_t>(i)], false);
        if (icons > 0) {
            Show(stageIcons.back(), true);
            SetImageColor(stageIcons.back(), stageIconActiveColor);
        }
        SetLabelColor(lblStage, stageIconActiveColor);
        SetLabel(lblStage, currentBossName);
    }
}

// ---- failure, the continue offer, game over ----

void GamePlayManager::GameOver() {
    // Set here as well as in Knife::Fail, so a call from elsewhere also stops new knives and
    // throws.
    GameManager::isGameOver = true;
    // The continue is offered once per run; after it has been used, a failure goes straight to the
    // result.
    if (usedAdContinue) {
        ShowGameOverPopup();
        return;
    }
    currentShowingAdsPopup = StartTask(ShowAdPopup());
}

// Counts the offer down by emptying the timer image: 0.01 every 0.1 seconds, so about 100 steps or
// ten seconds. Running out leads through CancleAdsShow to the game-over screen.
Task GamePlayManager::ShowAdPopup() {
    Show(adsShowView, true);
    SetLabel(adSocreLbl, std::to_string(GameManager::score()));
    if (SoundManager* sm = SoundManager::instance) sm->PlayTimerSound();
    float f = 1.0f;
    for (;;) {
        SetFill(adTimerImage, f);
        co_await Seconds(0.1);
        f -= 0.01f;
        if (!(f > 0)) {
            CancleAdsShow();
            if (SoundManager* sm = SoundManager::instance) sm->StopTimerSound();
            co_return;
        }
    }
}

void GamePlayManager::OnShowAds() {
    if (SoundManager* sm = SoundManager::instance) sm->StopTimerSound();
    Click();
    // Spent when the advertisement is requested, not when it reports points. Stopping the
    // countdown below keeps it from opening the game-over screen while the advertisement is up.
    usedAdContinue = true;
    StopTask(currentShowingAdsPopup);
    currentShowingAdsPopup = {};
    OnShowPointsAd.Invoke(PointsCallback([self = Ref<GamePlayManager>(this)](int points) {
        GamePlayManager* g = self.get();
        if (!g) return;
        if (points > 0) {
            SetLabel(g->pointsItem, FormatCount(points));
            Show(g->pointsViewItem, true);
            Show(g->knifeGlowItem, false);
        }
        Show(g->continueButton, false);
        Show(g->okButton, true);
        Show(g->noThanksButton, false);
    }));
}

// Resumes the same stage with the wheel and score as they are. The offer panel is first put back
// to its opening state.
void GamePlayManager::AdShowSucessfully() {
    Show(pointsViewItem, false);
    Show(knifeGlowItem, true);
    Show(continueButton, true);
    Show(okButton, false);
    Show(noThanksButton, true);
    Show(adsShowView, false);
    // Gives the failed knife back: if the third knife missed, the count returns to 2 and the next
    // one made is number 3 again. The game-over flag must be cleared before a knife is requested,
    // since GenerateKnife stops while it is set.
    totalSpawnKnife -= 1;
    GameManager::isGameOver = false;
    if (KnifeCounter* counter = KnifeCounter::intance) counter->setHitedKnife(totalSpawnKnife);
    if (KnifeSpawnPoint && KnifeSpawnPoint->transform().childCount() == 0) StartTask(GenerateKnife());
}

void GamePlayManager::CancleAdsShow() {
    if (SoundManager* sm = SoundManager::instance) sm->StopTimerSound();
    Click();
    StopTask(currentShowingAdsPopup);
    currentShowingAdsPopup = {};
    Show(adsShowView, false);
    ShowGameOverPopup();
}

void GamePlayManager::ShowGameOverPopup() {
    Show(gameOverView, true);
    SetLabel(gameOverSocreLbl, std::to_string(GameManager::score()));
    SetLabel(gameOverStageLbl, "Stage " + std::to_string(GameManager::Stage()));
    // The mark celebrates a best that was beaten: a tie or a first run of nothing is no record.
    const int best = GameManager::HighScore();
    const int score = GameManager::score();
    // The old best was read above, before this overwrites it. With a best of 12, a score of 12 is
    // stored again without the mark, and 13 is stored with it.
    if (score >= best) GameManager::HighScore(score);
    Show(newBestScore, score > best && score > 0);
}

// ---- the pause ----

void GamePlayManager::Pause() {
    if (paused_ || GameManager::isGameOver) return;
    for (const Ref<Object>* panel : {&adsShowView, &gameOverView, &bossFightEnd})
        if (*panel && (*panel)->activeSelf()) return;
    Click();
    paused_ = true;
    Time::SetTimeScale(0);
    Show(pauseView, true);
}

void GamePlayManager::Resume() {
    if (!paused_) return;
    Click();
    paused_ = false;
    Time::SetTimeScale(1);
    Show(pauseView, false);
}

void GamePlayManager::OnApplicationFocus(bool focused) {
    // Losing focus pauses the run, but regaining it does not resume; that takes a call to Resume.
    if (!focused) Pause();
}

void GamePlayManager::OnDestroy() {
    // Game time runs again in whatever comes next (home, a restart).
    if (paused_) Time::SetTimeScale(1);
}

// ---- leaving the run, side panels ----

namespace {
// Through the app-wide scene loader when it is there; a game scene built on its own has none.
void LoadSceneByName(App& app, const std::string& name) {
    if (GeneralFunction* general = GeneralFunction::intance)
        general->LoadSceneByName(name);
    else
        app.LoadScene(name);
}
} // namespace

void GamePlayManager::RestartGame() {
    Click();
    LoadSceneByName(app(), GAME_SCENE);
}

void GamePlayManager::BackToHome() {
    Click();
    OnStopGame.Invoke();
    // The run ends here: game time runs again for the home screen.
    if (paused_) {
        // Cleared together with the time scale, so OnDestroy does not restore it a second time.
        paused_ = false;
        Time::SetTimeScale(1);
    }
    // Home loads at once, without the fader: only the way into a run fades.
    LoadSceneByName(app(), HOME_SCENE);
}

void GamePlayManager::OpenShop() {
    Click();
    if (KnifeShop* shop = KnifeShop::intance) shop->ShowShop();
}

void GamePlayManager::SettingClick() {
    Click();
    if (SettingUI* settings = SettingUI::intance) settings->ShowUI();
}

void GamePlayManager::ShareClick() {
    Click();
    StartTask(ShareScreenshot());
}

Task GamePlayManager::ShareScreenshot() {
    // Waits until the frame is finished, so that the request comes after its drawing.
    co_await EndOfFrame{};
    Share::ShareScreenshot("screenshot", "", "");
    Toast::ShowMessage("Screenshot shared", 1.5f);
}

} // namespace skewer
