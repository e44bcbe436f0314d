#include <set>
#include <string>

#include "SceneFixture.hpp"
#include "economy/AccountManager.hpp"
#include "shell/PopupManager.hpp"
#include "types/WallClock.hpp"
#include "game/Apple.hpp"
#include "game/SoundManager.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/render/Render.hpp"
#include "engine/Time.hpp"
#include "scenes/GameArt.hpp"
#include "services/Ads.hpp"
#include "backends/sim/AdsSim.hpp"
#include "settings/GameSettings.hpp"

namespace skewer {
namespace {

// Adds nothing to the scene fixture; it only gives these tests a suite name of their own.
class GameplayTest : public testing::SceneTest {};

// Each template is wrapped so that the object it builds carries its table entry's name. The
// stage-to-wheel choice can then be read from the built object, without knowing what any wheel
// looks like.
TEST_F(GameplayTest, WheelsByStageBossesEveryFifthAndDrawsAboveFifty) {
    LoadGame();
    // Name the templates so the built wheel tells which it was.
    auto named = [](Template t, std::string name) {
        // The original template is captured by value. The wrapper is stored back into the slot it
        // came from, so a reference to that slot would make it call itself without end.
        return Template([t, name](App& a) {
            Object* o = t(a);
            o->name = name;
            return o;
        });
    };
    GamePlayManager& g = gpm();
    for (std::size_t i = 0; i < g.circleTemplates.size(); ++i) g.circleTemplates[i] = named(g.circleTemplates[i], "wheel" + std::to_string(i));
    for (std::size_t i = 0; i < g.BossTemplates.size(); ++i) g.BossTemplates[i].BossTemplate = named(g.BossTemplates[i].BossTemplate, "boss");
    app.AdvanceFrames(1);
    // Builds the wheel for a stage and removes it again, so thousands of draws don't pile up in
    // the scene. The name is copied out before the object is destroyed.
    auto built = [&](int stage) {
        GameManager::Stage(stage);
        g.SpawnCircle();
        std::string name = g.currentCircle->object().name;
        app.Destroy(&g.currentCircle->object());
        return name;
    };
    // Below 50, a normal stage n uses entry n - 1, so stage 6 gives wheel5: the boss at stage 5
    // doesn't shift the count, and wheel4 is passed over. Multiples of five give a boss on both
    // sides of 50.
    const struct {
        int stage;
        const char* wheel;
    } fixed[] = {{1, "wheel0"}, {4, "wheel3"}, {5, "boss"}, {6, "wheel5"}, {10, "boss"}, {15, "boss"},
                 {49, "wheel48"}, {50, "boss"}, {55, "boss"}};
    for (auto& c : fixed) EXPECT_EQ(built(c.stage), c.wheel) << "stage " << c.stage;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. The name is the one left by the last boss built, at stage 55.
    EXPECT_EQ(g.currentBossName.rfind("Boss : ", 0), 0u);

    // Above 50 a wheel is drawn from 11 to count - 2; the last one never comes.
    const int count = static_cast<int>(g.circleTemplates.size());
    std::set<std::string> drawn;
    // The stages cycle through 51 to 54, stopping short of 55, which would build a boss. With 2000
    // draws over a few dozen wheels, the chance that one of them never turns up is negligible.
    for (int i = 0; i < 2000; ++i) drawn.insert(built(51 + (i % 4)));
    // Entries 11 to count - 2 inclusive are count - 12 wheels; with 50 wheels that is 11 to 48, or
    // 38 of them.
    EXPECT_EQ(drawn.size(), static_cast<std::size_t>(count - 12));
    EXPECT_TRUE(drawn.count("wheel11"));
    EXPECT_TRUE(drawn.count("wheel" + std::to_string(count - 2)));
    EXPECT_FALSE(drawn.count("wheel" + std::to_string(count - 1)));
    EXPECT_FALSE(drawn.count("wheel10"));
    // With exactly 13 wheels every such stage uses entry 11.
    g.circleTemplates.resize(13);
    // The top of the range is 13 - 2 = 11, the same as its bottom, so the draw has a single
    // outcome.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(built(51 + i % 4), "wheel11");
}

TEST_F(GameplayTest, APressThrowsInTheSameFrameAndNotAgainWhileTheKnifeFlies) {
    LoadGame();
    UseWheels(Wheel(3));
    app.AdvanceFrames(1);
    ASSERT_TRUE(RunUntil([&] { return KnifeReady(); }));
    // Kept so that later checks can tell this knife from its successor, since knife() returns
    // whichever one is current.
    Knife* first = knife();
    Press();
    app.AdvanceFrames(1);  // the press is seen in this frame, and the knife leaves in it
    EXPECT_TRUE(first->isFire);
    EXPECT_EQ(first->rb->bodyType(), BodyType::Dynamic);
    EXPECT_EQ(Sounds("knife_throw"), 1);
    // The count covers knives handed out, including the one in flight. It stays at 1 until the
    // next knife appears.
    EXPECT_EQ(gpm().totalSpawnKnife, 1);
    // The button has to come up and a frame has to pass before the second press, or that press
    // would not count as a new one.
    Release();
    app.AdvanceFrames(1);
    ASSERT_FALSE(first->isHitted);  // still flying
    Press();
    app.AdvanceFrames(1);
    Release();
    EXPECT_EQ(Sounds("knife_throw"), 1);
    EXPECT_EQ(gpm().totalSpawnKnife, 1);
    // The same knife is still the current one, so the second press neither threw nor replaced
    // anything.
    EXPECT_EQ(knife(), first);
    ASSERT_TRUE(RunUntil([&] { return first->isHitted; }));
    // Sticking makes the knife a child of the wheel, which is how it turns along with it from then
    // on.
    EXPECT_EQ(first->transform().parent(), &circle()->object());
    EXPECT_EQ(GameManager::score(), 1);
    EXPECT_EQ(Sounds("wood_hit"), 1);
    // The next knife comes as soon as the first has stuck, named by its number.
    ASSERT_TRUE(RunUntil([&] { return KnifeReady(); }));
    EXPECT_EQ(knife()->object().name, "Knife2");
    EXPECT_EQ(gpm().totalSpawnKnife, 2);
}

TEST_F(GameplayTest, AOneKnifeWheelClearsOnItsFirstStickAndTheStagesAdvance) {
    LoadGame();
    UseWheels(Wheel(1));
    app.AdvanceFrames(1);
    ASSERT_TRUE(Throw());
    // The clearing hit plays its own sound in place of the ordinary wood hit, not on top of it.
    EXPECT_EQ(Sounds("last_hit"), 1);
    EXPECT_EQ(Sounds("wood_hit"), 0);
    EXPECT_TRUE(circle()->isReleasing());
    // The release takes about 1.52 s, then the next stage is built 0.3 s later.
    ASSERT_TRUE(RunUntil([&] { return GameManager::Stage() == 2; }, 2));
    // The stage number moves on before the new wheel exists, and the old one may still be breaking
    // up. Waiting for a wheel that isn't releasing keeps the next throw off the old one.
    ASSERT_TRUE(RunUntil([&] { return circle() && !circle()->isReleasing(); }, 1));
    EXPECT_EQ(GameManager::score(), 1);
    // One throw clears each of stages 2 to 4, so the loop ends with the stage at 5.
    for (int stage = 2; stage <= 4; ++stage) {
        ASSERT_TRUE(Throw()) << "stage " << stage;
        ASSERT_TRUE(RunUntil([&] { return GameManager::Stage() == stage + 1; }, 3));
    }
    // Stage 5 is a boss: the intro banner for 2 s, with its sound, then the boss wheel.
    EXPECT_TRUE(Shown(gpm().bossFightStart));
    EXPECT_EQ(Sounds("boss_intro"), 1);
    ASSERT_TRUE(RunUntil([&] { return !Shown(gpm().bossFightStart); }, 2.2));
    ASSERT_TRUE(circle() && circle()->isBoss);
    Text* stageLabel = gpm().lblStage->GetComponent<Text>();
    EXPECT_EQ(stageLabel->text, gpm().currentBossName);
    EXPECT_EQ(stageLabel->color, gpm().stageIconActiveColor);
    // On a boss stage every icon but the last is hidden. Writing the bound as i + 1 < size avoids
    // the unsigned wrap that size - 1 would give for an empty list.
    for (std::size_t i = 0; i + 1 < gpm().stageIcons.size(); ++i) EXPECT_FALSE(Shown(gpm().stageIcons[i]));
    EXPECT_TRUE(Shown(gpm().stageIcons.back()));
}

// The lit icons count the place within the cycle of five: stage 9 lights 9 % 5 = 4 of them, stage
// 11 lights one. Boss stages are left out here because they show a name and a single icon instead.
TEST_F(GameplayTest, StageLabelsAndIconsFollowTheStage) {
    StartGame();
    const struct {
        int stage;
        int lit;
    } cases[] = {{1, 1}, {3, 3}, {4, 4}, {6, 1}, {9, 4}, {11, 1}};
    for (auto& c : cases) {
        GameManager::Stage(c.stage);
        EXPECT_EQ(gpm().lblStage->GetComponent<Text>()->text, "STAGE " + std::to_string(c.stage));
        for (int i = 0; i < 5; ++i) {
            const Ref<Object>& icon = gpm().stageIcons[static_cast<std::size_t>(i)];
            EXPECT_TRUE(Shown(icon));
            EXPECT_EQ(icon->GetComponent<UiImage>()->color,
                      i < c.lit ? gpm().stageIconActiveColor : gpm().stageIconNormalColor)
                << "stage " << c.stage << " icon " << i;
        }
    }
    // No frame is advanced between setting the score and reading the label, so the setter itself
    // has to update the text.
    GameManager::score(12);
    EXPECT_EQ(gpm().lblScore->GetComponent<Text>()->text, "12");
}

// Seven knives make the sums exact: three stick, the fourth fails and is given back, and four more
// finish the wheel.
TEST_F(GameplayTest, AContinueGivesBackTheFailedKnifeAndExactlyTheKnivesLeft) {
    // The settings of the start-up start the advertising layer.
    GameSettings::InitializeWithDefaults();
    LoadGame();
    UseWheels(Wheel(7));
    app.AdvanceFrames(1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Throw()) << "knife " << i + 1;
        // Moves the stuck knife away from the landing spot, so the next one meets free rim.
        Turn(45);
    }
    Turn(-45);  // the fourth knife meets the third
    EXPECT_FALSE(Throw());
    EXPECT_TRUE(GameManager::isGameOver);
    EXPECT_EQ(Sounds("knife_hit"), 1);
    const auto& icons = KnifeCounter::intance->iconList;
    // Counts the used knives by icon colour, the same thing the player sees. It reads the live
    // list through a reference, so it can be called again after the continue.
    auto used = [&] {
        int n = 0;
        for (auto& icon : icons) n += icon->GetComponent<UiImage>()->color == KnifeCounter::intance->deactiveColor ? 1 : 0;
        return n;
    };
    // The failed knife counts as used as well: three stuck plus one bounced. The continue must
    // bring this down to 3.
    EXPECT_EQ(used(), 4);
    // 0.5 s later the offer; Continue, a rewarded video of the advertising stand-in, then OK.
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().adsShowView); }, 1));
    Tap(gpm().continueButton);
    auto* ads = dynamic_cast<AdsSim*>(Ads::Service());
    ASSERT_NE(ads, nullptr);
    ASSERT_TRUE(RunUntil([&] { return ads->isShowing(); }, 0.5));
    // Holds on to the advert's view so that it can still be asked about while the video runs.
    const Ref<Object> ad = ads->view();
    EXPECT_TRUE(Shown(ad));
    // Layout is run by hand so that the panel's rectangle is current when it is read on the next
    // line.
    app.ui().Layout();
    const ScreenRect cover = UiRect::Of(ad->FindChild("AdPanel"))->rect();
    // The panel has to reach at least to all four edges of the 720 x 1280 screen, so nothing of
    // the game shows around the advert.
    EXPECT_LE(cover.min.x, 0);
    EXPECT_LE(cover.min.y, 0);
    EXPECT_GE(cover.max.x, 720);
    EXPECT_GE(cover.max.y, 1280);
    // Stops 0.2 s short of the full length: the advert must still be up and the reward not yet
    // granted. The wait that follows then catches the change.
    app.Advance(ads->rewardedSeconds - 0.2);
    EXPECT_TRUE(Shown(ad));
    EXPECT_FALSE(Shown(gpm().okButton));
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().okButton); }, 0.5));
    EXPECT_FALSE(ads->isShowing());
    EXPECT_FALSE(Shown(gpm().continueButton));
    EXPECT_FALSE(Shown(gpm().noThanksButton));
    // A guest with energy: the default eCPM pays trunc(0.4 x 500) points, shown on the offer.
    EXPECT_TRUE(Shown(gpm().pointsViewItem));
    EXPECT_EQ(gpm().pointsItem->GetComponent<Text>()->text, "200");
    EXPECT_TRUE(gpm().usedAdContinue);
    Tap(gpm().okButton);
    ASSERT_TRUE(RunUntil([&] { return !Shown(gpm().adsShowView); }, 1));
    EXPECT_FALSE(GameManager::isGameOver);
    EXPECT_EQ(used(), 3);
    EXPECT_EQ(GameManager::score(), 3);
    // Four more throws clear the wheel; a fifth press finds no knife.
    for (int i = 0; i < 4; ++i) {
        // The wheel still stands where the fourth knife failed, on top of the third. Counting from
        // the first knife, the stuck ones sit at 0, 45 and 90 degrees, and these turns add 135,
        // 180, 225 and 270, all free.
        Turn(45);
        ASSERT_TRUE(Throw()) << "knife after the continue " << i + 1;
    }
    EXPECT_EQ(circle()->hitedKnife.size(), 7u);
    EXPECT_TRUE(circle()->isReleasing());
    EXPECT_EQ(GameManager::score(), 7);
    // A wait that is expected to run out: for a whole second no further knife may be handed out.
    EXPECT_FALSE(RunUntil([&] { return KnifeReady(); }, 1));
}

TEST_F(GameplayTest, ASecondFailureGoesStraightToGameOver) {
    LoadGame();
    UseWheels(Wheel(9));
    app.AdvanceFrames(1);
    ASSERT_TRUE(Throw());
    // With no turn in between, this knife lands exactly on the one just thrown and fails.
    EXPECT_FALSE(Throw());
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().adsShowView); }, 1));
    Tap(gpm().continueButton);
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().okButton); }, 3));
    Tap(gpm().okButton);
    ASSERT_TRUE(RunUntil([&] { return KnifeReady(); }, 3));
    EXPECT_FALSE(Throw());  // the wheel has not turned: the same spot again
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().gameOverView); }, 1));
    // The continue was spent on the first failure, so the offer must not appear again before the
    // game over panel.
    EXPECT_FALSE(Shown(gpm().adsShowView));
    // Only the first throw stuck; neither the two failures nor the continue changes the score.
    EXPECT_EQ(gpm().gameOverSocreLbl->GetComponent<Text>()->text, "1");
    EXPECT_EQ(gpm().gameOverStageLbl->GetComponent<Text>()->text, "Stage 1");
    EXPECT_FALSE(RunUntil([&] { return KnifeReady(); }, 1));
}

// Without energy the continue pays nothing ("No energy.."); the offer then says what the player
// can still do where the ring was, instead of standing half empty.
TEST_F(GameplayTest, AContinueWithoutEnergySaysWhatThePlayerCanStillDo) {
    GameSettings::InitializeWithDefaults();
    AccountManager::saveLocalGameUserData(GameUserData{0, 0, WallClock::UtcNow().AddHours(5).AddMinutes(59)});
    LoadGame();
    UseWheels(Wheel(9));
    app.AdvanceFrames(1);
    ASSERT_TRUE(Throw());
    EXPECT_FALSE(Throw());
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().adsShowView); }, 1));
    Object* none = gpm().adsShowView->FindChild("noPointsView");
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(Shown(none));
    Tap(gpm().continueButton);
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().okButton); }, 3));
    app.AdvanceFrames(1);
    EXPECT_FALSE(Shown(gpm().pointsViewItem));
    ASSERT_TRUE(Shown(none));
    const std::string text = none->FindChild("Text")->GetComponent<Text>()->text;
    EXPECT_NE(text.find("energy refills in 05:5"), std::string::npos) << text;
    EXPECT_NE(text.find("tap OK to play on"), std::string::npos) << text;
    // In the ring's place, above the score and clear of the OK button.
    app.ui().Layout();
    const ScreenRect shown = UiRect::Of(none)->rect();
    EXPECT_TRUE(shown.Intersect(UiRect::Of(gpm().okButton.get())->rect()).Empty());
    EXPECT_TRUE(shown.Intersect(UiRect::Of(gpm().adSocreLbl.get())->rect()).Empty());
    ASSERT_TRUE(PopupManager::instance && PopupManager::instance->IsShown());
    EXPECT_EQ(PopupManager::instance->POPUP_TITLE->text, "No energy..");
    PopupManager::instance->Action_OK();
    app.AdvanceFrames(1);
    Tap(gpm().okButton);
    ASSERT_TRUE(RunUntil([&] { return !Shown(gpm().adsShowView); }, 1));
    EXPECT_FALSE(none->activeSelf());
}

TEST_F(GameplayTest, TheOfferLapsesAfter101WaitsWithAClick) {
    LoadGame();
    UseWheels(Wheel(5));
    app.AdvanceFrames(1);
    ASSERT_TRUE(Throw());
    EXPECT_FALSE(Throw());
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().adsShowView); }, 1));
    UiImage* ring = gpm().adTimerImage->GetComponent<UiImage>();
    EXPECT_FLOAT_EQ(ring->fillAmount, 1.0f);
    EXPECT_EQ(Sounds("countdown_tick"), 1);
    Ref<AudioSource> timer = SoundManager::instance->efxSource;
    EXPECT_TRUE(timer->isPlaying());
    // Taken as a baseline, so the check at the end counts only the click made by the lapse itself.
    const int clicks = Sounds("button_click");
    // 101 waits of 0.1 s are 606 frames; the offer shows through the 605th.
    app.AdvanceFrames(605);
    EXPECT_TRUE(Shown(gpm().adsShowView));
    EXPECT_FALSE(Shown(gpm().gameOverView));
    // On its last frame the ring is nearly empty but not yet at zero: about a hundredth is left.
    // Together with the frame count, this pins the ring to the same clock as the offer.
    EXPECT_GT(ring->fillAmount, 0);
    EXPECT_LT(ring->fillAmount, 0.011f);
    app.AdvanceFrames(1);
    EXPECT_FALSE(Shown(gpm().adsShowView));
    EXPECT_TRUE(Shown(gpm().gameOverView));
    // Nobody tapped anything, yet the lapse clicks once, as a button would.
    EXPECT_EQ(Sounds("button_click"), clicks + 1);
    EXPECT_FALSE(timer->isPlaying());
    // The ticking has to be stopped and its clip taken off the source, or it would go on under the
    // game over panel.
    EXPECT_EQ(timer->clip, nullptr);
}

TEST_F(GameplayTest, TheNewBestMarkShowsOnlyForABeatenBestAboveZero) {
    const struct {
        int stored;
        int score;
        bool newBest;
        int after;
    } cases[] = {{1, 2, true, 2}, {2, 2, false, 2}, {3, 2, false, 3}, {0, 0, false, 0}, {0, 1, true, 1}};
    for (auto& c : cases) {
        SCOPED_TRACE("stored " + std::to_string(c.stored) + ", score " + std::to_string(c.score));
        GameManager::HighScore(c.stored);
        LoadGame();
        UseWheels(Wheel(9));
        app.AdvanceFrames(1);
        for (int i = 0; i < c.score; ++i) {
            if (i > 0) Turn(90);
            ASSERT_TRUE(Throw());
        }
        if (c.score == 0) {
            ASSERT_TRUE(Throw());  // a knife in the wood to fail on, not counted
            GameManager::score(0);
        }
        EXPECT_FALSE(Throw());  // into the last knife
        ASSERT_TRUE(RunUntil([&] { return Shown(gpm().adsShowView); }, 1));
        Tap(gpm().noThanksButton);
        ASSERT_TRUE(RunUntil([&] { return Shown(gpm().gameOverView); }, 1));
        EXPECT_EQ(Shown(gpm().newBestScore), c.newBest) << "stored " << c.stored;
        EXPECT_EQ(GameManager::HighScore(), c.after) << "stored " << c.stored;
        EXPECT_EQ(Prefs::GetInt("Player's HighScore"), c.after);
    }
}

// Shares the way to the defeated panel. Each test then decides how the request for points is
// answered, which is what settles the panel's next layout.
class BossPanelTest : public testing::SceneTest {
protected:
    // Beats a one-knife boss on stage 5 and waits for the defeated panel.
    void BeatBoss() {
        LoadGame();
        UseWheels(Wheel(1));
        // Together with cLevel, this starts play at stage 5 without clearing four stages first.
        // Both have to be set before the first frame, in which the wheel is built.
        gpm().isDebug = true;
        gpm().cLevel = 5;
        app.AdvanceFrames(1);
        ASSERT_TRUE(circle()->isBoss);
        ASSERT_TRUE(Throw());
        ASSERT_TRUE(RunUntil([&] { return Shown(gpm().bossFightEnd); }, 3));
        // The stage has already moved on while the panel is up, but no wheel for stage 6 exists
        // until the panel is left.
        EXPECT_EQ(GameManager::Stage(), 6);
        EXPECT_TRUE(Shown(gpm().nextButton));
        EXPECT_FALSE(Shown(gpm().bossOkButton));
        EXPECT_FALSE(Shown(gpm().bossPointsViewItem));
        EXPECT_EQ(Sounds("boss_outro"), 1);
        EXPECT_EQ(circle(), nullptr);
    }
};

TEST_F(BossPanelTest, ZeroPointsShowOkWithoutThePointsLine) {
    BeatBoss();
    // Clears the listeners already attached, so the one added next is the only one to answer.
    GamePlayManager::OnShowPointsAd.Reset();
    // Answers at once from inside the event, without an advert. Zero still counts as an answer, so
    // the panel must move on to OK.
    GamePlayManager::OnShowPointsAd += [](const GamePlayManager::PointsCallback& cb) { cb(0); };
    Tap(gpm().nextButton);
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().bossOkButton); }, 3));
    EXPECT_FALSE(Shown(gpm().nextButton));
    EXPECT_FALSE(Shown(gpm().bossPointsViewItem));
    Tap(gpm().bossOkButton);
    ASSERT_TRUE(RunUntil([&] { return !Shown(gpm().bossFightEnd); }, 1));
    // The panel is back in its first layout, and stage 6 is built.
    EXPECT_TRUE(gpm().nextButton->activeSelf());
    // The panel itself is hidden by now, so the buttons are asked for their own active flag
    // instead of whether they can be seen.
    EXPECT_FALSE(gpm().bossOkButton->activeSelf());
    ASSERT_NE(circle(), nullptr);
    EXPECT_FALSE(circle()->isBoss);
}

TEST_F(BossPanelTest, PointsFromTheListenerShowOnThePanel) {
    BeatBoss();
    GamePlayManager::OnShowPointsAd.Reset();
    // Any amount above zero will do; 250 differs from the 200 of the continue offer, so the two
    // can't be confused.
    GamePlayManager::OnShowPointsAd += [](const GamePlayManager::PointsCallback& cb) { cb(250); };
    Tap(gpm().nextButton);
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().bossOkButton); }, 1));
    EXPECT_TRUE(Shown(gpm().bossPointsViewItem));
    EXPECT_EQ(gpm().bossPointsItem->GetComponent<Text>()->text, "250");
}

TEST_F(BossPanelTest, WithoutAListenerThePanelWaits) {
    BeatBoss();
    GamePlayManager::OnShowPointsAd.Reset();
    Tap(gpm().nextButton);
    // Nobody calls back, so the panel must stay as it was: Next remains, and no timeout brings up
    // OK or closes it.
    app.Advance(5);
    EXPECT_TRUE(Shown(gpm().bossFightEnd));
    EXPECT_TRUE(Shown(gpm().nextButton));
    EXPECT_FALSE(Shown(gpm().bossOkButton));
}

TEST_F(GameplayTest, LeavingForHomeRaisesOnStopGameFirst) {
    StartGame();
    std::vector<std::string> seen;
    // Notes which scene is active at the moment of the event. Comparing the whole list afterwards
    // proves two things: the event came exactly once, and it came before the switch to the home
    // scene.
    GamePlayManager::OnStopGame += [&] { seen.push_back(app.activeSceneName()); };
    // Opens the panel directly, since how the game was lost doesn't matter here.
    gpm().ShowGameOverPopup();
    app.AdvanceFrames(2);
    Tap(gpm().gameOverView->FindChild("HomeButton"));
    app.AdvanceFrames(3);
    EXPECT_EQ(seen, std::vector<std::string>{"GameScene"});
    // Home loads at once, without the fader.
    EXPECT_EQ(app.activeSceneName(), "HomeScene");
    // The manager's static pointer has to be cleared on leaving, so that code running on the home
    // screen finds no old game through it.
    EXPECT_EQ(GamePlayManager::instance, nullptr);
    // The home screen's Play button opens the game again (after the first launch's how-to panel,
    // through the screen fader).
    app.AdvanceFrames(2);
    // The how-to panel is dismissed only if it is there, because it would otherwise lie in the way
    // of the Play button.
    if (Object* howTo = app.Find("howToOkButton")) {
        backend().Tap(UiRect::Of(howTo)->ScreenCenter());
        app.AdvanceFrames(3);
    }
    ASSERT_NE(app.Find("PlayButton"), nullptr);
    backend().Tap(UiRect::Of(app.Find("PlayButton"))->ScreenCenter());
    app.Advance(0.6);
    EXPECT_EQ(app.activeSceneName(), "GameScene");
    EXPECT_NE(GamePlayManager::instance, nullptr);
}

TEST_F(GameplayTest, AFailureVibratesOnlyWithVibrationOn) {
    for (const bool vibration : {true, false}) {
        GameManager::Vibration(vibration);
        // Emptied for each round, so the second one can't pass or fail on the vibration of the
        // first.
        backend().vibrations.clear();
        LoadGame();
        UseWheels(Wheel(5));
        app.AdvanceFrames(1);
        ASSERT_TRUE(Throw());
        // The hit sound is compared with a count taken just before the failing throw. It must play
        // in both rounds, since the setting silences only the vibration.
        const int hits = Sounds("knife_hit");
        EXPECT_FALSE(Throw());
        EXPECT_EQ(Sounds("knife_hit"), hits + 1);
        EXPECT_EQ(backend().vibrations.size(), vibration ? 1u : 0u);
    }
}

TEST_F(GameplayTest, AnAppleCutIsCountedAndStoredAtOnce) {
    GameManager::Apple(10);
    LoadGame();
    // An apple right where the knife lands (the bottom of the rim), and one beside it.
    UseWheels(Wheel(3, {1, {90, 200}, {}}));
    app.AdvanceFrames(1);
    std::vector<Ref<Object>> apples;
    // The apples are gathered before the throw because a cut one leaves the wheel's children and
    // couldn't be found here later. The first is taken to be the one at 90 degrees, so the
    // children must follow the order of the angle list.
    for (Object* c : circle()->transform().children())
        if (c->tag == "Apple") apples.emplace_back(c);
    ASSERT_EQ(apples.size(), 2u);
    ASSERT_TRUE(RunUntil([&] { return KnifeReady(); }));
    // Holds this particular knife, as knife() moves on to the next one once it has stuck.
    Ref<Knife> k(knife());
    Press();
    // Waits on the stored value, not the one in memory, so the save has to happen during play and
    // not at game over.
    ASSERT_TRUE(RunUntil([&] { return Prefs::GetInt("Player's Apple") == 11; }, 1));
    EXPECT_EQ(GameManager::Apple(), 11);
    EXPECT_EQ(Sounds("apple_cut"), 1);
    Object* cut = apples[0].get();
    EXPECT_EQ(cut->transform().parent(), nullptr);  // no longer turns with the wheel
    EXPECT_FALSE(cut->GetComponent<SpriteRenderer>()->enabled());
    EXPECT_FALSE(cut->GetComponent<CircleCollider>()->enabled());
    // The knife is not slowed: it flies on and sticks.
    ASSERT_TRUE(RunUntil([&] { return k->isHitted; }, 1));
    EXPECT_EQ(k->transform().parent(), &circle()->object());
    // After about three seconds the cut apple's object is gone and its reference tests false. The
    // other apple is untouched and the count has not moved again.
    app.Advance(3.1);
    EXPECT_FALSE(apples[0]);
    EXPECT_TRUE(apples[1]);
    EXPECT_EQ(GameManager::Apple(), 11);
}

// Adding one to the largest int would overflow, which is undefined behaviour in C++, so the count
// has to stay where it is.
TEST_F(GameplayTest, AnAppleCutAtTheTopOfTheCountKeepsTheCount) {
    GameManager::Apple(std::numeric_limits<int>::max());
    LoadGame();
    UseWheels(Wheel(3, {1, {90}, {}}));
    ASSERT_TRUE(RunUntil([&] { return KnifeReady(); }));
    Press();
    // The count can't signal the cut here because it doesn't change, so the sound is waited for
    // instead.
    ASSERT_TRUE(RunUntil([&] { return Sounds("apple_cut") == 1; }, 1));
    EXPECT_EQ(GameManager::Apple(), std::numeric_limits<int>::max());
}

TEST_F(GameplayTest, TheBurstThrowsKnivesAndApplesOffInFrontOfTheWheel) {
    LoadGame();
    UseWheels(Wheel(1, {1, {200}, {0, 180}}));
    app.AdvanceFrames(1);
    Circle* wheel = circle();
    ASSERT_TRUE(Throw());
    app.Advance(0.05);
    const int wheelOrder = wheel->spriteRenderer()->sortingOrder;
    // Only the wheel's own picture and collider are switched off. The object has to stay alive,
    // because the flying pieces are still its children.
    EXPECT_FALSE(wheel->spriteRenderer()->enabled());
    EXPECT_FALSE(wheel->circleCollider()->enabled());
    int knives = 0, apples = 0;
    for (Object* c : wheel->transform().children()) {
        if (c->tag != "Knife" && c->tag != "Apple") continue;  // the wheel's own flash
        Rigidbody* body = c->GetComponent<Rigidbody>();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->bodyType(), BodyType::Dynamic) << c->name;
        EXPECT_FLOAT_EQ(body->gravityScale(), 2.5f);
        EXPECT_FALSE(body->freezeRotation());
        // One above the wheel's sorting order, so the pieces are drawn in front of it.
        EXPECT_EQ(c->GetComponent<SpriteRenderer>()->sortingOrder, wheelOrder + 1) << c->name;
        // Goes through all components and casts to the base class, so every kind of collider on a
        // piece is covered. One left on could still knock against other pieces or a new knife.
        for (auto& comp : c->components()) {
            if (auto* col = dynamic_cast<Collider*>(comp.get())) {
                EXPECT_FALSE(col->enabled()) << c->name;
            }
        }
        knives += c->tag == "Knife" ? 1 : 0;
        apples += c->tag == "Apple" ? 1 : 0;
    }
    EXPECT_EQ(knives, 3);  // the one thrown and the two pre-placed
    EXPECT_EQ(apples, 1);
    // The pieces fly and fall; 1.5 s later the next stage.
    app.Advance(1.0);
    for (Object* c : wheel->transform().children())
        if (c->tag == "Knife" || c->tag == "Apple") {
            EXPECT_LT(c->transform().position().y, 1.0f) << c->name;
        }
    ASSERT_TRUE(RunUntil([&] { return GameManager::Stage() == 2; }, 1));
}

TEST_F(GameplayTest, PreplacedKnivesAreTheDefaultKnifeAtTheSizeOfAKnifeInHand) {
    LoadGame();
    UseWheels(Wheel(3, {0, {}, {0, 120, 240}}));
    // A copy looks the same but has its own address, so comparing pointers tells the chosen knife
    // from the default one.
    auto fancy = std::make_shared<Sprite>(*GameArt::Knife());
    Template base = MakeKnifeTemplate();
    // Set before the first frame, so the first knife in hand already comes from this template
    // while the wheel's own knives must ignore it.
    GameManager::selectedKnifeTemplate = [base, fancy](App& a) {
        Object* o = base(a);
        o->GetComponent<SpriteRenderer>()->sprite = fancy;
        return o;
    };
    app.AdvanceFrames(1);
    // Sizes are compared below, so the wheel has to have reached its full scale first.
    ASSERT_TRUE(RunUntil([&] { return KnifeReady() && circle()->transform().localScale.x == circle()->circleScale; }));
    EXPECT_EQ(knife()->object().GetComponent<SpriteRenderer>()->sprite, fancy);
    int placed = 0;
    for (Object* c : circle()->transform().children()) {
        if (c->tag != "Knife") continue;
        ++placed;
        const Knife* k = c->GetComponent<Knife>();
        // Both flags are set from the start: a placed knife counts as already thrown and stuck, so
        // a press can't launch it.
        EXPECT_TRUE(k->isFire && k->isHitted);
        EXPECT_EQ(c->GetComponent<SpriteRenderer>()->sprite, GameArt::Knife());
        // The wheel's scale multiplies that of its children. Dividing by circleScale cancels this
        // out, and the world size on the next line comes back to knifeScale.
        EXPECT_NEAR(c->transform().localScale.x, gpm().knifeScale / circle()->circleScale, 1e-5f);
        EXPECT_NEAR(c->transform().lossyScale().x, gpm().knifeScale, 1e-3f);
    }
    EXPECT_EQ(placed, 3);
    EXPECT_TRUE(circle()->hitedKnife.empty());  // obstacles, not the player's
    // A knife in hand is a tenth of the visible height.
    EXPECT_NEAR(knife()->object().GetComponent<SpriteRenderer>()->bounds().size.y, GameManager::ScreenHeight() * 0.1f, 1e-3f);
    // A throw at a pre-placed knife fails (the one at 120 degrees is turned to the bottom).
    Turn(30);
    // The bottom of the rim is at 90 degrees, so a turn of 30 is what brings the knife at 120
    // there.
    EXPECT_FALSE(Throw());
}

// The look changes with each block of five: (stage - 1) / 5 is 0 for stages 1 to 4, giving wood, 1
// for 6 to 9, giving blue wood, and 2 for 11, giving wood again. The game scene isn't loaded; each
// wheel is built straight from its template.
TEST_F(GameplayTest, TheWheelsLookFollowsTheStageAndBossesKeepTheirs) {
    const struct {
        int stage;
        bool boss;
        const char* look;
        const char* burst;
    } cases[] = {{1, false, "wood", "WoodSplat"},  {4, false, "wood", "WoodSplat"},   {6, false, "blue_wood", "BlueWoodSplat"},
                 {9, false, "blue_wood", "BlueWoodSplat"}, {11, false, "wood", "WoodSplat"}, {16, false, "blue_wood", "BlueWoodSplat"},
                 {5, true, "boss_tire", "WoodSplat"},  {15, true, "boss_tire", "WoodSplat"}};
    for (auto& c : cases) {
        WheelData w = Wheel(1);
        // The same look is asked for in every case. A normal wheel must override it by stage,
        // while a boss must keep it.
        w.look = "tire";
        // Has to come before the wheel is built, since its look depends on the current stage.
        GameManager::Stage(c.stage);
        Object* o = app.Instantiate(MakeWheelTemplate(w, c.boss), {0, 0}, 0);
        app.AdvanceFrames(1);
        Circle* wheel = o->GetComponent<Circle>();
        EXPECT_EQ(wheel->spriteRenderer()->sprite->name, c.look) << "stage " << c.stage;
        // Starts the break-up directly, without a throw, as only the splinters it leaves are of
        // interest.
        wheel->StartTask(wheel->RelaseAllKnife());
        app.AdvanceFrames(1);
        EXPECT_NE(app.Find(c.burst), nullptr) << "stage " << c.stage;
        // Splinters left by one case would let the next one find a burst it didn't make, so they
        // are cleared along with the wheel.
        for (Object* e : app.FindAllWithTag(""))
            if (e->name == "WoodSplat" || e->name == "BlueWoodSplat") app.Destroy(e);
        app.Destroy(o);
        app.AdvanceFrames(1);
    }
}

// A press and release within one frame on a panel's OK (as a quick click in the window gives)
// hides the panel and hands out the next knife in that frame: the same press must not throw it.
TEST_F(BossPanelTest, AQuickPressOnAPanelsOkThrowsNoKnife) {
    const struct {
        const char* panel;
        bool boss;
    } cases[] = {{"the boss panel", true}, {"the continue offer", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        if (c.boss) {
            BeatBoss();
            Tap(gpm().nextButton);
            ASSERT_TRUE(RunUntil([&] { return Shown(gpm().bossOkButton); }, 3));
        } else {
            LoadGame();
            UseWheels(Wheel(5));
            app.AdvanceFrames(1);
            ASSERT_TRUE(Throw());
            EXPECT_FALSE(Throw());
            ASSERT_TRUE(RunUntil([&] { return Shown(gpm().adsShowView); }, 1));
            Tap(gpm().continueButton);
            ASSERT_TRUE(RunUntil([&] { return Shown(gpm().okButton); }, 3));
        }
        // The reference is taken once, so the same button can be checked after its panel has
        // closed.
        const Ref<Object> ok = c.boss ? gpm().bossOkButton : gpm().okButton;
        const int throws = Sounds("knife_throw");
        app.AdvanceFrames(1);  // the OK has been drawn
        Tap(ok);
        app.AdvanceFrames(1);
        EXPECT_FALSE(Shown(ok));
        ASSERT_TRUE(RunUntil([&] { return KnifeReady(); }, 2));
        // Half a second at 60 frames a second gives a late throw time to show itself. The knife
        // must still be in hand and the throw count unchanged.
        app.AdvanceFrames(30);
        EXPECT_TRUE(KnifeReady());
        EXPECT_EQ(Sounds("knife_throw"), throws);
        // The next press in play throws as ever.
        Turn(45);
        // Shows that the guard against the panel's press doesn't outlast it. The turn before it
        // matters after the continue offer, where the first knife still sits at the landing spot.
        EXPECT_TRUE(Throw());
        EXPECT_EQ(Sounds("knife_throw"), throws + 1);
    }
}

} // namespace
} // namespace skewer

namespace skewer {
namespace {

// The result panels in the instant a run ends: taps meant as throws land where the knife waits,
// and a finger already on its way lands on the panel in its first moments. Neither may press.
class ResultPanelTest : public testing::SceneTest {
protected:
    // The knife's place on the screen: the knife in hand, as tall as a tenth of the stage.
    ScreenRect KnifePlace() {
        const Camera* camera = Camera::main();
        const Vec2 at = camera->WorldToScreenPoint({0, KNIFE_Y});
        const float tall = (camera->stageMax().y - camera->stageMin().y) * gpm().knifeHeightByScreen;
        return {{at.x - tall * 0.4f, at.y - tall * 0.6f}, {at.x + tall * 0.4f, at.y + tall * 0.6f}};
    }
    // Fails the first throw of a five-knife wheel and waits for the continue offer.
    void ReachOffer() {
        LoadGame();
        UseWheels(Wheel(5));
        app.AdvanceFrames(1);
        ASSERT_TRUE(Throw());
        EXPECT_FALSE(Throw());
        ASSERT_TRUE(RunUntil([&] { return Shown(gpm().adsShowView); }, 1));
    }
};

// Every button that plays a video carries the video mark.
TEST_F(ResultPanelTest, ButtonsThatPlayAVideoCarryTheVideoMark) {
    LoadGame();
    for (const Ref<Object>* button : {&gpm().continueButton, &gpm().nextButton})
        EXPECT_NE((*button)->FindChild("VideoMark"), nullptr) << (*button)->name;
    EXPECT_EQ(gpm().okButton->FindChild("VideoMark"), nullptr);
}

TEST_F(ResultPanelTest, PanelsTakeNoPressForTheirFirstMomentsAndHaveNoButtonWhereTheKnifeWaits) {
    const struct {
        const char* panel;
        int reach;  // 0 the offer, 1 game over, 2 boss defeated
        const char* button;
    } cases[] = {{"the continue offer", 0, "noThanksButton"},
                 {"game over", 1, "RestartButton"},
                 {"boss defeated", 2, "nextButton"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        GamePlayManager::OnShowPointsAd.Reset();
        Ref<Object> panel;
        if (c.reach == 2) {
            LoadGame();
            UseWheels(Wheel(1));
            gpm().isDebug = true;
            gpm().cLevel = 5;
            GamePlayManager::OnShowPointsAd += [](const GamePlayManager::PointsCallback& cb) { cb(0); };
            app.AdvanceFrames(1);
            ASSERT_TRUE(Throw());
            ASSERT_TRUE(RunUntil([&] { return Shown(gpm().bossFightEnd); }, 3));
            panel = gpm().bossFightEnd;
        } else {
            ReachOffer();
            panel = gpm().adsShowView;
            if (c.reach == 1) {
                Tap(gpm().noThanksButton);
                ASSERT_TRUE(RunUntil([&] { return Shown(gpm().gameOverView); }, 1));
                panel = gpm().gameOverView;
            }
        }
        const Ref<GamePlayManager> run(&gpm());
        app.ui().Layout();
        const ScreenRect knife = KnifePlace();
        // No shown button of the panel lies where the knife waits.
        for (Selectable* s : panel->GetComponentsInChildren<Selectable>()) {
            if (!s->object().activeInHierarchy()) continue;
            const ScreenRect r = UiRect::Of(&s->object())->rect();
            EXPECT_TRUE(r.Intersect(knife).Empty()) << s->object().name << " lies over the knife";
        }
        Object* button = panel->FindChild(c.button);
        ASSERT_NE(button, nullptr);
        const Vec2 buttonAt = UiRect::Of(button)->ScreenCenter();
        // Taps at the knife's place over the first seconds, and one on the button in the first
        // moments: the panel stays as it is.
        for (const double wait : {0.05, 0.25, 0.2}) {
            app.Advance(wait);
            backend().Tap(knife.center());
            app.AdvanceFrames(2);
        }
        backend().Tap(buttonAt);
        app.AdvanceFrames(2);
        EXPECT_TRUE(Shown(panel));
        EXPECT_TRUE(button->activeInHierarchy());
        EXPECT_EQ(GamePlayManager::instance.get(), run.get()) << "the run restarted";
        app.Advance(1.0);
        backend().Tap(knife.center());
        app.AdvanceFrames(2);
        EXPECT_TRUE(Shown(panel)) << "a tap at the knife's place after the first moments";
        // Once the first moments are over the button answers the first tap.
        backend().Tap(buttonAt);
        app.AdvanceFrames(2);
        if (c.reach == 0) {
            EXPECT_TRUE(Shown(gpm().gameOverView));
        } else if (c.reach == 1) {
            EXPECT_NE(GamePlayManager::instance.get(), run.get()) << "RESTART starts a new run";
        } else {
            EXPECT_FALSE(gpm().nextButton->activeSelf()) << "NEXT asked for the video";
        }
    }
}

} // namespace
} // namespace skewer

namespace skewer {
namespace {

class PlayKeysTest : public testing::SceneTest {
protected:
    void Key(skewer::Key key) {
        app.Inject(InputEvent::Press(key));
        app.AdvanceFrames(1);
    }
};

// Space and Enter throw as a tap does; Enter presses a button instead once Tab gave it the
// keyboard focus.
TEST_F(PlayKeysTest, SpaceAndEnterThrowUnlessEnterHasAButtonToPress) {
    LoadGame();
    UseWheels(Wheel(9));
    app.AdvanceFrames(1);
    for (skewer::Key key : {Key::Space, Key::Enter}) {
        ASSERT_TRUE(RunUntil([&] { return KnifeReady(); }, 3));
        Ref<Knife> k(knife());
        Key(key);
        EXPECT_TRUE(k->isFire) << static_cast<int>(key);
        ASSERT_TRUE(RunUntil([&] { return k->isHitted; }, 2));
        Turn(60);
    }
    ASSERT_TRUE(RunUntil([&] { return KnifeReady(); }, 3));
    Key(Key::Tab);
    ASSERT_EQ(app.ui().keyboardFocus(), gpm().pauseButton->GetComponent<Selectable>());
    Key(Key::Enter);
    EXPECT_TRUE(gpm().isPaused());
    EXPECT_FALSE(knife()->isFire);
}

// The pause stops the run where it is: the wheel stands, presses and keys throw nothing, and
// Resume goes on; losing the window's focus pauses too, and Home from the pause goes home with
// the game's time running again.
TEST_F(PlayKeysTest, ThePauseStopsTheRunAndResumesIt) {
    LoadGame();
    WheelData turning = Wheel(9);
    turning.RandomRotation = {RotationVariation{2, 360, EasingCurve()}};
    UseWheels(turning);
    app.AdvanceFrames(1);
    ASSERT_TRUE(RunUntil([&] { return KnifeReady(); }, 3));
    EXPECT_FALSE(Shown(gpm().pauseView));
    Tap(gpm().pauseButton);
    app.AdvanceFrames(1);
    ASSERT_TRUE(gpm().isPaused());
    EXPECT_TRUE(Shown(gpm().pauseView));
    const float angle = circle()->transform().localAngle;
    Press();
    app.AdvanceFrames(1);
    Release();
    Key(Key::Space);
    app.Advance(1);
    EXPECT_FLOAT_EQ(circle()->transform().localAngle, angle);
    EXPECT_FALSE(knife()->isFire);
    Tap(Ref<Object>(gpm().pauseView->FindChild("resumeButton")));
    app.AdvanceFrames(2);
    EXPECT_FALSE(gpm().isPaused());
    EXPECT_FALSE(Shown(gpm().pauseView));
    app.Advance(0.5);
    EXPECT_NE(circle()->transform().localAngle, angle);
    EXPECT_TRUE(Throw());

    backend().Focus(false);
    app.AdvanceFrames(1);
    EXPECT_TRUE(gpm().isPaused());
    EXPECT_TRUE(Shown(gpm().pauseView));
    EXPECT_EQ(Time::timeScale(), 0);
    Tap(Ref<Object>(gpm().pauseView->FindChild("pauseHomeButton")));
    ASSERT_TRUE(RunUntil([&] { return app.activeSceneName() == "HomeScene"; }, 1));
    EXPECT_EQ(Time::timeScale(), 1);
}

// No pause over a result panel: the panel is the run's end, and its own buttons decide.
TEST_F(PlayKeysTest, NoPauseOverAResultPanel) {
    LoadGame();
    UseWheels(Wheel(5));
    app.AdvanceFrames(1);
    ASSERT_TRUE(Throw());
    EXPECT_FALSE(Throw());
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().adsShowView); }, 1));
    backend().Focus(false);
    app.AdvanceFrames(1);
    EXPECT_FALSE(gpm().isPaused());
    EXPECT_EQ(Time::timeScale(), 1);
}

} // namespace
} // namespace skewer
