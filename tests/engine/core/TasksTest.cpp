/*
 * Checks tasks, delayed calls, events, random numbers and application events on an App whose
 * headless backend moves time in frames of 1/60 s. Tests start a coroutine or a call on a host
 * component, advance a set number of frames and compare counters that the callbacks raise. The
 * expected counts therefore come from frame arithmetic: 0.1 s is six frames.
 */
#include <gtest/gtest.h>

#include "engine/App.hpp"
#include "engine/Event.hpp"
#include "engine/Random.hpp"
#include "engine/Time.hpp"
#include "backends/headless/HeadlessBackend.hpp"

namespace skewer {
namespace {

class Host : public Component {};

class TasksTest : public ::testing::Test {
protected:
    // The App takes ownership in the next line; this pointer is for looking only and is valid as
    // long as app lives. The three members depend on being initialised in this order.
    HeadlessBackend* headless = new HeadlessBackend();
    App app{std::unique_ptr<Backend>(headless)};
    Host* host = app.CreateObject("host")->AddComponent<Host>();
};

// Never finishes by itself: it ends when it is stopped or its object goes. The count is held by
// reference, so the variable must live as long as frames are still advanced.
Task CountWaits(int& count, double seconds) {
    for (;;) {
        co_await Seconds(seconds);
        ++count;
    }
}

TEST_F(TasksTest, ATenthOfASecondResumesAfterExactlySixFrames) {
    int resumed = 0;
    host->StartTask(CountWaits(resumed, 0.1));
    app.AdvanceFrames(5);
    // Adding up 1/60 in floating point can land a hair under 0.1, which would put the wake-up in
    // the seventh frame; the checks on both sides of frame six rule that out.
    EXPECT_EQ(resumed, 0);
    app.AdvanceFrames(1);
    EXPECT_EQ(resumed, 1);
    // 101 waits take exactly 606 frames: no drift from summing frame steps.
    app.AdvanceFrames(600);
    EXPECT_EQ(resumed, 101);
}

TEST_F(TasksTest, StartRunsToTheFirstSuspensionAndAHoldingConditionDoesNotSuspend) {
    int step = 0;
    auto task = [](int& s) -> Task {
        s = 1;
        co_await Until([] { return true; });
        s = 2;
        co_await NextFrame();
        s = 3;
    };
    TaskHandle h = host->StartTask(task(step));
    // No frame has run yet: StartTask itself ran the body up to NextFrame. Had the true condition
    // suspended the task, step would still be 1.
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(app.tasks().IsRunning(h));
    app.AdvanceFrames(1);
    EXPECT_EQ(step, 3);
    EXPECT_FALSE(app.tasks().IsRunning(h));
}

TEST_F(TasksTest, StopByHandleAlsoFromInsideItself) {
    int a = 0, b = 0;
    // A wait of zero seconds still suspends, so the counter goes up once per frame.
    TaskHandle ha = host->StartTask(CountWaits(a, 0.0));
    host->StartTask(CountWaits(b, 0.0));
    app.AdvanceFrames(2);
    host->StopTask(ha);
    app.AdvanceFrames(3);
    EXPECT_EQ(a, 2);
    // 2 + 3 frames: stopping one task leaves the other one on the same host running.
    EXPECT_EQ(b, 5);

    struct Self : Component {
        TaskHandle handle;
        int afterStop = 0;
        int resumedAfterStop = 0;
        Task Run() {
            // Needed before the handle is read: the body starts inside StartTask, and the handle
            // is assigned only after that call returns.
            co_await NextFrame();
            StopTask(handle);
            ++afterStop;  // runs on to the next suspension
            co_await NextFrame();
            ++resumedAfterStop;
        }
    };
    Self* self = app.CreateObject("self")->AddComponent<Self>();
    self->handle = self->StartTask(self->Run());
    app.AdvanceFrames(3);
    EXPECT_EQ(self->afterStop, 1);
    EXPECT_EQ(self->resumedAfterStop, 0);
    EXPECT_FALSE(app.tasks().IsRunning(self->handle));
}

TEST_F(TasksTest, TasksEndWhenTheirObjectIsDeactivatedOrDestroyed) {
    int count = 0;
    TaskHandle h = host->StartTask(CountWaits(count, 0.0));
    app.AdvanceFrames(1);
    host->object().SetActive(false);
    EXPECT_FALSE(app.tasks().IsRunning(h));
    host->object().SetActive(true);
    app.AdvanceFrames(2);
    // Deactivation ends the task for good; switching the object back on does not resume it, so the
    // two later frames add nothing.
    EXPECT_EQ(count, 1);

    Host* other = app.CreateObject("other")->AddComponent<Host>();
    int otherCount = 0;
    other->StartTask(CountWaits(otherCount, 0.0));
    app.Destroy(&other->object());
    app.AdvanceFrames(3);
    EXPECT_EQ(otherCount, 1) << "it ran in the frame of the destroy request, then ended";
    EXPECT_EQ(app.tasks().Count(), 0u);
}

TEST_F(TasksTest, TimeScaleZeroFreezesScaledWaitsButNotRealTimeOnes) {
    int scaled = 0, real = 0;
    host->StartTask(CountWaits(scaled, 0.1));
    auto realTask = [](int& n) -> Task {
        for (;;) {
            co_await RealSeconds(0.1);
            ++n;
        }
    };
    host->StartTask(realTask(real));
    Time::SetTimeScale(0);
    // Twelve frames are 0.2 s of real time, enough for two real-time waits, while game time stands
    // still.
    app.AdvanceFrames(12);
    EXPECT_EQ(scaled, 0);
    EXPECT_EQ(real, 2);
    Time::SetTimeScale(1);
    app.AdvanceFrames(6);
    // The frozen wait was not lost: six frames at normal speed give it the 0.1 s of game time it
    // was still owed.
    EXPECT_EQ(scaled, 1);
}

TEST_F(TasksTest, EndOfFrameResumesAfterTheFrameWasDrawn) {
    // Stays -1 if the task never resumes, which sets that case apart from resuming before the
    // frame was presented.
    long long presentedAtResume = -1;
    auto task = [](HeadlessBackend* h, long long& at) -> Task {
        co_await EndOfFrame();
        at = h->framesPresented;
    };
    host->StartTask(task(headless, presentedAtResume));
    app.AdvanceFrames(1);
    EXPECT_EQ(presentedAtResume, 1);
}

TEST_F(TasksTest, DelayedAndRepeatingCallsCancelOneAtATime) {
    int once = 0, repeat = 0, cancelled = 0;
    host->Invoke([&] { ++once; }, 0.1f);
    host->InvokeRepeating([&] { ++repeat; }, 0.0f, 0.1f);
    CallHandle c = host->Invoke([&] { ++cancelled; }, 0.1f);
    // The call counted by "once" has the same host and delay and must still run, so the cancel has
    // to go by handle.
    host->CancelInvoke(c);
    app.AdvanceFrames(31);  // just past 0.5 s
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeat, 6);  // at 0, 0.1, ..., 0.5
    EXPECT_EQ(cancelled, 0);
    app.Destroy(&host->object());
    app.AdvanceFrames(12);
    // Twelve more frames are 0.2 s, room for two more calls at 0.1 s spacing; none come, because
    // the calls end with their object.
    EXPECT_EQ(repeat, 6);
}

TEST(EventTest, HandlersMayResetAddOrRemoveDuringInvocation) {
    Event<int> ev;
    int first = 0, second = 0, added = 0;
    Event<int>::Subscription secondSub;
    ev += [&](int v) {
        first += v;
        // This drops the running handler from the event, yet the handler goes on to use its
        // captures, so the snapshot must keep it alive until it returns.
        ev.Reset();
        ev += [&](int) { ++added; };
    };
    // Both operators group from right to left: the handler is added first, and the subscription
    // that += returns is then stored.
    secondSub = ev += [&](int v) { second += v; };
    ev.Invoke(2);  // runs over the snapshot: both run, the new one does not
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(added, 0);
    ev.Invoke(1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);
    // After the reset the event holds just the handler added during the first call, and that one
    // adds no others.
    EXPECT_EQ(added, 1);
    ev -= secondSub;  // already gone: no effect
    EXPECT_EQ(ev.ListenerCount(), 1u);
    Event<> empty;
    empty.Invoke();  // the do-nothing handler
}

}  // namespace
}  // namespace skewer

namespace skewer {
namespace {

TEST(RandomTest, RangesKeepTheirEndsAndASeedRepeats) {
    App app(std::make_unique<HeadlessBackend>());
    Random::InitState(11);
    bool sawMin = false, sawMaxMinusOne = false;
    std::vector<int> first;
    for (int i = 0; i < 2000; ++i) {
        const int v = Random::Range(3, 7);
        ASSERT_GE(v, 3);
        // The integer range leaves out its upper end, so the values are 3 to 6; the float range
        // below may return both ends.
        ASSERT_LT(v, 7);
        sawMin |= v == 3;
        sawMaxMinusOne |= v == 6;
        if (i < 20) first.push_back(v);
        const float f = Random::Range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_TRUE(sawMin && sawMaxMinusOne);
    EXPECT_EQ(Random::Range(5, 5), 5) << "an empty range gives its minimum";
    Random::InitState(11);
    for (int v : first) {
        EXPECT_EQ(Random::Range(3, 7), v);
        // Integers and floats draw from the same sequence, so leaving out this draw would shift
        // every later integer.
        Random::Range(-1.0f, 1.0f);  // the same draws in the same order
    }
}

TEST(ReentrancyTest, ACallbackMayDestroyTheObjectItRunsOn) {
    App app(std::make_unique<HeadlessBackend>());
    struct SelfDestruct : Component {
        int calls = 0;
        void Start() override {
            // The call and the task both ask for destruction, so the object may be asked to go
            // again while it is already on its way out.
            InvokeRepeating([this] {
                ++calls;
                app().Destroy(&object());
            }, 0, 0.1f);
            StartTask([](SelfDestruct* self) -> Task {
                co_await NextFrame();
                self->app().Destroy(&self->object());
                // Destruction takes place at the end of the frame in which it was asked for, so
                // the task can't get past this wait.
                co_await NextFrame();
                ADD_FAILURE() << "the task ends with its object";
            }(this));
        }
    };
    // A Ref and not a raw pointer, because it is read after the component has been destroyed.
    Ref<SelfDestruct> ref(app.CreateObject("bomb")->AddComponent<SelfDestruct>());
    app.AdvanceFrames(30);
    EXPECT_FALSE(ref);
}

TEST(AppEventsTest, PauseAndFocusChangesReachActiveComponents) {
    auto* headless = new HeadlessBackend();
    App app{std::unique_ptr<Backend>(headless)};
    struct Listener : Component {
        std::vector<std::string> seen;
        void OnApplicationPause(bool paused) override { seen.push_back(paused ? "paused" : "resumed"); }
        void OnApplicationFocus(bool focus) override { seen.push_back(focus ? "focus" : "blur"); }
    };
    auto* active = app.CreateObject("a")->AddComponent<Listener>();
    Object* hiddenObject = app.CreateObject("h");
    auto* hidden = hiddenObject->AddComponent<Listener>();
    // The listener was added while its object was active, so it is fully created; being inactive
    // is the one thing that keeps the events from it.
    hiddenObject->SetActive(false);
    headless->Focus(false);
    headless->Pause(true);
    headless->Pause(false);
    headless->Focus(true);
    app.AdvanceFrames(4);
    EXPECT_EQ(active->seen, (std::vector<std::string>{"blur", "paused", "resumed", "focus"}));
    EXPECT_TRUE(hidden->seen.empty());
}

}  // namespace
}  // namespace skewer
