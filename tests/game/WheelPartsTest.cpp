/*
 * Checks the parts of a wheel scene one by one, without the game controller: the rotation program
 * and knife hits of Circle, the icons of KnifeCounter and the switches of SoundManager. Objects
 * are built by hand in a headless app, time moves by advancing frames, and results are read from
 * the components or from the records the backend keeps. The parts also share static state, such as
 * the score, the stage and the sound setting, which tests set before they rely on it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "game/Circle.hpp"
#include "game/GameManager.hpp"
#include "game/Knife.hpp"
#include "game/KnifeCounter.hpp"
#include "game/SoundManager.hpp"
#include "engine/App.hpp"
#include "engine/render/Art.hpp"
#include "engine/physics/Physics.hpp"
#include "prefs/Prefs.hpp"
#include "engine/Random.hpp"
#include "engine/render/Render.hpp"
#include "backends/headless/HeadlessBackend.hpp"

namespace skewer {
namespace {

class WheelPartsTest : public ::testing::Test {
protected:
    WheelPartsTest() {
        Prefs::OpenInMemory();
        // A fixed seed makes the random choices repeat from run to run.
        Random::InitState(5);
        GameManager::Stage(1);
    }
    // The store closes while the app still exists, since members are destroyed after this body has
    // run.
    ~WheelPartsTest() override { Prefs::Close(); }

    // A bare wheel: sprite, circle collider and Circle, with no game controller around it.
    Circle* MakeWheel(std::vector<RotationVariation> steps) {
        Object* o = app.CreateObject("Circle");
        o->tag = "Wood";
        o->AddComponent<SpriteRenderer>();
        o->AddComponent<CircleCollider>()->radius = 1.4f;
        auto* c = o->AddComponent<Circle>();
        // Set after the component is added, so the steps must be in place before the first frame
        // is advanced.
        c->RandomRotation = std::move(steps);
        c->RandomLevels = {LevelVariation{}};
        return c;
    }

    HeadlessBackend& backend() { return *headless; }
    // The app owns the backend; the test keeps a view of it for scripted input and records.
    HeadlessBackend* headless = new HeadlessBackend;
    App app{std::unique_ptr<Backend>(headless)};
};

TEST_F(WheelPartsTest, RotationProgramPlaysFromStepOneInACycle) {
    struct Case {
        std::vector<float> times;  // step i turns by 10 x (i + 1) degrees
        std::vector<int> order;    // indices of the steps in the order they are played
    };
    // Play begins at index 1, runs to the end and wraps round to 0. With a single step there is no
    // index 1, so it wraps at once and step 0 repeats.
    const Case cases[] = {
        {{0.2f, 0.3f, 0.4f}, {1, 2, 0, 1, 2, 0}},
        {{0.2f, 0.3f}, {1, 0, 1, 0}},
        {{0.25f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<RotationVariation> steps;
        for (std::size_t i = 0; i < c.times.size(); ++i) steps.push_back({c.times[i], 10.0f * static_cast<float>(i + 1), {}});
        Circle* wheel = MakeWheel(steps);
        // Every step ends in a frame in which the next one begins; collect the index at each start.
        std::vector<int> played;
        float total = 0;
        app.AdvanceFrames(1);
        while (played.size() < c.order.size()) {
            const int index = wheel->currentRoationIndex;
            played.push_back(index);
            // For the first case this adds 20 + 30 + 10 degrees twice, 120 in all. The sums of all
            // three cases stay below 360, so they can be compared with the normalised angle.
            total += steps[static_cast<std::size_t>(index)].z;
            app.Advance(steps[static_cast<std::size_t>(index)].time);
        }
        EXPECT_EQ(played, c.order);
        // Each step adds its turn to the angle (normalised to [0, 360) at each step's start).
        EXPECT_NEAR(wheel->transform().localAngle, total, 1.5f);  // within a frame of the next step
        // Removes this case's wheel and gives the removal a frame before the next one is made.
        app.Destroy(&wheel->object());
        app.AdvanceFrames(1);
    }
}

TEST_F(WheelPartsTest, WheelTurnsSmoothlyByItsStepsAndStandsStillWithout) {
    Circle* turning = MakeWheel({{1.0f, 90, EasingCurve(Ease::Linear)}});
    Circle* still = MakeWheel({});
    app.AdvanceFrames(1);
    float last = turning->transform().localAngle;
    // The 31 frames advanced so far turn the wheel by about 46.5 degrees, well inside the 90 of
    // its step, so no normalisation upsets the differences.
    for (int i = 0; i < 30; ++i) {
        app.AdvanceFrames(1);
        const float now = turning->transform().localAngle;
        EXPECT_NEAR(now - last, 1.5f, 0.01f);  // 90 degrees a second, a sixtieth each frame
        last = now;
    }
    EXPECT_EQ(still->transform().localAngle, 0);
    // The prediction the autoplay aims with follows the program.
    EXPECT_NEAR(turning->PredictAngle(0.5f), turning->transform().localAngle + 45, 0.01f);
}

TEST_F(WheelPartsTest, AKnifeStuckAfterTheRunEndedScoresButDoesNotBurstTheWheel) {
    Circle* wheel = MakeWheel({});
    // With one knife needed this hit is the last one, which is what makes the missing burst worth
    // checking.
    wheel->totalKnife = 1;
    app.AdvanceFrames(1);
    Object* k = app.CreateObject("Knife");
    k->tag = "Knife";
    k->AddComponent<Rigidbody>();
    auto* knife = k->AddComponent<Knife>();
    GameManager::isGameOver = true;
    GameManager::score(4);
    wheel->OnKnifeHit(knife);
    EXPECT_EQ(GameManager::score(), 5);
    EXPECT_TRUE(knife->isHitted);
    EXPECT_EQ(k->transform().parent(), &wheel->object());
    // Time enough for a burst that starts with a delay to show itself.
    app.Advance(2);
    EXPECT_FALSE(wheel->isReleasing());
    EXPECT_TRUE(wheel->spriteRenderer()->enabled());
}

TEST_F(WheelPartsTest, TheScoreStopsAtTheTopOfItsRange) {
    Circle* wheel = MakeWheel({});
    wheel->totalKnife = 5;
    app.AdvanceFrames(1);
    Object* k = app.CreateObject("Knife");
    k->tag = "Knife";
    k->AddComponent<Rigidbody>();
    // One more point would overflow a signed int, which is undefined behaviour in C++, so the
    // score must stay where it is.
    GameManager::score(std::numeric_limits<int>::max());
    wheel->OnKnifeHit(k->AddComponent<Knife>());
    EXPECT_EQ(GameManager::score(), std::numeric_limits<int>::max());
}

TEST_F(WheelPartsTest, CounterShowsUsedAndRemainingKnives) {
    Object* o = app.CreateObject("Counter");
    auto* counter = o->AddComponent<KnifeCounter>();
    counter->activeColor = Color::White();
    counter->deactiveColor = Color::Black();
    counter->knifeIcon = [](App& a) {
        Object* icon = a.CreateObject("Icon");
        icon->AddComponent<SpriteRenderer>();
        return icon;
    };
    // A second counter in the scene removes itself.
    Object* second = app.CreateObject("Counter2");
    second->AddComponent<KnifeCounter>();
    EXPECT_EQ(KnifeCounter::intance, counter);
    EXPECT_TRUE(second->destroyRequested());

    auto tints = [&] {
        std::vector<bool> used;
        for (auto& icon : counter->iconList) used.push_back(icon->GetComponent<SpriteRenderer>()->color == Color::Black());
        return used;
    };
    counter->setUpCounter(4);
    EXPECT_EQ(tints(), (std::vector<bool>{false, false, false, false}));
    // The values are applied in turn to the same four icons. Going from 3 to 2 shows that icons
    // are tinted back as well, and 9 is cut to the four there are.
    const struct {
        int val;
        std::vector<bool> used;
    } cases[] = {{0, {false, false, false, false}}, {1, {true, false, false, false}}, {3, {true, true, true, false}},
                 {2, {true, true, false, false}},  // a continue gives a knife back
                 {4, {true, true, true, true}},   {9, {true, true, true, true}}};
    for (auto& c : cases) {
        counter->setHitedKnife(c.val);
        EXPECT_EQ(tints(), c.used) << c.val;
    }
    counter->setUpCounter(0);
    EXPECT_TRUE(counter->iconList.empty());
    // The list is empty at once, but the icon objects leave the parent when a frame has passed.
    app.AdvanceFrames(1);
    EXPECT_EQ(o->transform().childCount(), 0);
    counter->setUpCounter(-3);
    EXPECT_TRUE(counter->iconList.empty());
}

TEST_F(WheelPartsTest, SoundSwitchSilencesEffectsAndTheCountdownButStopAlwaysClears) {
    Object* o = app.CreateObject("SoundManager");
    auto* sm = o->AddComponent<SoundManager>();
    Object* src = app.CreateObject("Source", o);
    auto* source = src->AddComponent<AudioSource>();
    source->loop = true;
    sm->efxSource = source;
    auto clip = std::make_shared<AudioClip>();
    clip->name = "blip";
    clip->samples.assign(4410, 0.1f);
    sm->btnSfx = clip;
    sm->timeSfx = clip;
    EXPECT_EQ(SoundManager::instance, sm);

    GameManager::Sound(false);
    sm->PlaySingle(clip, 1);
    sm->PlaybtnSfx();
    sm->PlayTimerSound();
    EXPECT_TRUE(backend().soundsPlayed.empty());
    EXPECT_FALSE(source->isPlaying());
    // Put there by hand, as PlayTimerSound did nothing with the sound off; stopping must clear it
    // all the same.
    source->clip = clip;
    sm->StopTimerSound();
    EXPECT_EQ(source->clip, nullptr);

    GameManager::Sound(true);
    sm->PlaySingle(clip, 0.5f);
    sm->PlaySingle(nullptr, 1);
    sm->PlayTimerSound();
    // Three calls leave two records: the null clip plays nothing.
    ASSERT_EQ(backend().soundsPlayed.size(), 2u);
    EXPECT_FLOAT_EQ(backend().soundsPlayed[0].volume, 0.5f);
    EXPECT_TRUE(backend().soundsPlayed[1].loop);
    EXPECT_TRUE(source->isPlaying());
    sm->StopTimerSound();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->clip, nullptr);

    // Sound is still on here, so the silence comes from the vibration switch alone.
    GameManager::Vibration(false);
    sm->playVibrate();
    EXPECT_TRUE(backend().vibrations.empty());
    GameManager::Vibration(true);
    sm->playVibrate();
    EXPECT_EQ(backend().vibrations.size(), 1u);
}

} // namespace
} // namespace skewer
