// What game code called by the engine may do without corrupting the frame: start tweens from a
// tween, change its object from OnDestroy, load a scene from anywhere, and throw.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/LogCapture.hpp"
#include "engine/App.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/Time.hpp"
#include "engine/Tween.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "backends/sim/MessagingSim.hpp"

namespace skewer {
namespace {

// ---- tweens that start tweens ----

struct TweenCase {
    const char* name;
    // Picks which of the tween's two callbacks starts the new tweens, since both are called while
    // the tween is being stepped.
    bool fromCurve;  // else from the value setter
};

class TweenReentryTest : public ::testing::TestWithParam<TweenCase> {};

// A tween from 0 to 10 starts 200 others from inside its own last step. It must still deliver its
// final value and completion afterwards, although the list holding it may have moved in memory.
TEST_P(TweenReentryTest, StartingTweensOnTheLastStepIsSafe) {
    App app{std::make_unique<HeadlessBackend>()};
    Object* target = app.CreateObject("target");
    float last = -1;
    bool started = false;
    // Enough new tweens that the list must grow while the callback runs.
    const auto startMany = [&](float t) {
        // Waits for the end of the tween, where t is 1, and fires just once, so the count below is
        // exactly 200 however often the callback is asked at the end.
        if (t < 1 || started) return;
        started = true;
        for (int i = 0; i < 200; ++i) Tween::Scale(target, {2, 2}, 1);
    };
    Tween tween = Tween::Value(target, 0, 10, 0.1f, [&](float v) {
        last = v;
        // Turns the value back into progress from 0 to 1, so 10 gives 1, the same scale the curve
        // receives.
        if (!GetParam().fromCurve) startMany(v / 10);
    });
    bool completed = false;
    tween.OnComplete([&] { completed = true; });
    if (GetParam().fromCurve) tween.SetCurve([&](float t) {
        startMany(t);
        return t;
    });
    // Past the end of the 0.1 s tween but well inside the 1 s of the new ones, so those 200 are
    // all that is left on the target.
    app.Advance(0.2);
    EXPECT_FLOAT_EQ(last, 10);
    EXPECT_TRUE(completed);
    EXPECT_EQ(Tween::CountOf(target), 200);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, TweenReentryTest,
                         ::testing::Values(TweenCase{"Setter", false}, TweenCase{"Curve", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The condition runs inside the scheduler's own pass, where it adds a hundred tasks and then stops
// the task it belongs to. Returning true afterwards must not resume that task.
TEST(TaskReentry, AWaitConditionMayStartTasksOrStopItsOwnTask) {
    App app{std::make_unique<HeadlessBackend>()};
    TaskHandle self;
    int asked = 0;
    // The handle and the counter are passed as parameters, not captured: captures live in the
    // lambda object, which is gone after this statement while the coroutine is still waiting. By
    // the third ask StartTask has returned, so self holds the task's handle.
    self = app.StartTask([](TaskHandle& me, int& n) -> Task {
        co_await Until([&] {
            if (++n < 3) return false;
            // Enough tasks that the scheduler's slots move, then the end of this very task.
            for (int i = 0; i < 100; ++i) App::current()->StartTask([]() -> Task { co_await NextFrame(); }());
            App::current()->tasks().Stop(me);
            return true;
        });
        ADD_FAILURE() << "a stopped task resumed";
    }(self, asked));
    // Enough frames for the third ask and for the hundred tasks to wait out their one frame, which
    // leaves the scheduler empty.
    app.AdvanceFrames(4);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(app.tasks().IsRunning(self));
    EXPECT_EQ(app.tasks().Count(), 0u);
}

// ---- OnDestroy ----

struct Counted : Component {
    // The counters and the callback are optional, so a test sets just those it reads. The counters
    // belong to the test and have to outlive the component.
    int* destroys = nullptr;
    int* creates = nullptr;
    std::function<void(Counted&)> onDestroy;
    void OnCreate() override {
        if (creates) ++*creates;
    }
    void OnDestroy() override {
        if (destroys) ++*destroys;
        if (onDestroy) onDestroy(*this);
    }
};

class DestroyTest : public ::testing::Test {
protected:
    App app{std::make_unique<HeadlessBackend>()};
};

// Three components each add 16 more to their object while it is being torn down, 48 in all. The
// pass must still reach each of the three originals once, and the late ones must get neither
// OnCreate nor OnDestroy.
TEST_F(DestroyTest, OnDestroyMayAddAComponentToItsOwnObject) {
    Object* o = app.CreateObject("o");
    int destroys = 0, addedCreates = 0, addedDestroys = 0;
    for (int i = 0; i < 3; ++i) {
        Counted* c = o->AddComponent<Counted>();
        c->destroys = &destroys;
        c->onDestroy = [&](Counted& self) {
            // Enough to move the object's component list.
            for (int k = 0; k < 16; ++k) {
                Counted* late = self.object().AddComponent<Counted>();
                late->creates = &addedCreates;
                late->destroys = &addedDestroys;
            }
        };
    }
    // Gives the components their OnCreate, without which no OnDestroy would follow.
    app.AdvanceFrames(1);
    app.Destroy(o);
    // The second frame would reveal late components that were picked up after the object's own
    // teardown.
    app.AdvanceFrames(2);
    EXPECT_EQ(destroys, 3);
    EXPECT_EQ(addedCreates, 0) << "a component added to a dying object is never created";
    EXPECT_EQ(addedDestroys, 0);
}

TEST_F(DestroyTest, ASiblingDestroyedWhileItsObjectDiesIsDestroyedOnce) {
    Object* o = app.CreateObject("o");
    int firstDestroys = 0, siblingDestroys = 0;
    Counted* first = o->AddComponent<Counted>();
    Counted* sibling = o->AddComponent<Counted>();
    first->destroys = &firstDestroys;
    sibling->destroys = &siblingDestroys;
    // Asks for the sibling's destruction while the pass over the object is on its way to it, so
    // two paths lead to the same component and only one may call OnDestroy.
    first->onDestroy = [&](Counted& self) { self.app().Destroy(sibling); };
    // The other way round too: a component destroying one already destroyed.
    sibling->onDestroy = [&](Counted& self) { self.app().Destroy(first); };
    app.AdvanceFrames(1);
    app.Destroy(o);
    app.AdvanceFrames(2);
    EXPECT_EQ(firstDestroys, 1);
    EXPECT_EQ(siblingDestroys, 1);
}

// OnDestroy is paired with OnCreate: a component that never got the first must not get the second.
// One component sits on an object hidden from the start, the other is really created.
TEST_F(DestroyTest, NoOnDestroyWithoutOnCreate) {
    int creates = 0, destroys = 0;
    Object* hidden = app.CreateObject("hidden");
    // Hidden before the component is added, so OnCreate has no chance to run.
    hidden->SetActive(false);
    Counted* c = hidden->AddComponent<Counted>();
    c->creates = &creates;
    c->destroys = &destroys;
    Object* shown = app.CreateObject("shown");
    Counted* alone = nullptr;
    {
        // The counters are set after AddComponent, so creation has to wait for the end of the
        // scope to be counted.
        App::BuildScope scope(app);
        alone = shown->AddComponent<Counted>();
        alone->creates = &creates;
        alone->destroys = &destroys;
    }
    app.AdvanceFrames(1);
    app.Destroy(hidden);
    app.Destroy(alone);  // a component alone, on a live object
    app.AdvanceFrames(1);
    // Both counts come from the shown component alone; the hidden one adds to neither.
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(destroys, 1);
}

TEST_F(DestroyTest, AComponentReadsDestroyedAsSoonAsItsOnDestroyHasRun) {
    // Static, so it outlives the app, and a subscription left behind would stay in it. The count
    // of 0 at the end shows that it did not.
    static StaticEvent<> ping;
    Object* o = app.CreateObject("o");
    int heard = 0;
    Counted* first = o->AddComponent<Counted>();
    Counted* second = o->AddComponent<Counted>();
    // Ties the handler to the first component, so the call depends on that component still being
    // alive.
    first->Subscribe(ping, [&] { ++heard; });
    Ref<Counted> firstRef(first);
    bool refEmptyInSecond = false;
    // The second dies after the first, in the same pass, before either is freed.
    second->onDestroy = [&](Counted&) {
        // By now the first component's OnDestroy has run though the object's teardown is not over.
        // A reference to it must already read empty, and the event raised next must skip its
        // handler.
        refEmptyInSecond = !firstRef;
        ping.Invoke();
    };
    app.AdvanceFrames(1);
    app.Destroy(o);
    app.AdvanceFrames(1);
    EXPECT_TRUE(refEmptyInSecond);
    EXPECT_EQ(heard, 0) << "a pending call to a destroyed owner is dropped";
    EXPECT_EQ(ping.ListenerCount(), 0u);
}

// A static event and a scene whose component subscribes to it when created, as the home scene's
// components do; the scene is built again on every return.
struct Listener : Component {
    // Lives outside the scenes, so it is not cleared by a load: each dying Listener has to take
    // its own subscription with it.
    static StaticEvent<> Survey;
    static int calls;
    void OnCreate() override {
        Subscribe(Survey, [] { ++calls; });
    }
};
StaticEvent<> Listener::Survey;
int Listener::calls = 0;

TEST_F(DestroyTest, ASceneLoadedThreeTimesLeavesOneListener) {
    // Static state carries over between tests, so the count is set back before use.
    Listener::calls = 0;
    app.RegisterScene(0, "Home", [](App& a) { a.CreateObject("home")->AddComponent<Listener>(); });
    for (int i = 0; i < 3; ++i) {
        // Called outside a frame, so the load happens at once. Each round replaces the scene and
        // its Listener.
        ASSERT_TRUE(app.LoadSceneNow("Home"));
        app.AdvanceFrames(1);
    }
    // Three here would mean that the earlier scenes' subscriptions survived; the survey would then
    // be counted three times for one Invoke.
    EXPECT_EQ(Listener::Survey.ListenerCount(), 1u);
    Listener::Survey.Invoke();
    EXPECT_EQ(Listener::calls, 1);
}

// ---- scene loads from inside a frame ----

enum class Caller { Update, Task, DelayedCall, UiHandler, EventHandler };

// Where the load is asked for, with the name that becomes the test's suffix.
struct LoadCase {
    const char* name;
    Caller caller;
};

// Loads the other scene from where the case says, then goes on using its own object.
struct Loader : Component {
    Caller caller = Caller::Update;
    std::vector<std::string>* seen = nullptr;
    bool fired = false;
    // Asks for the load and then reads its own object and the active scene. Inside a frame the
    // load is put off, so both must still be those of the first scene; an immediate load would
    // have destroyed this component in the middle of its own method.
    void Go() {
        // The update and the nudge event come again each frame, so without this guard one case
        // would record several lines and ask for several loads.
        if (fired) return;
        fired = true;
        app().LoadSceneNow("Second");
        seen->push_back(object().name + " after the load in " + app().activeSceneName());
    }
    // Sets up the two cases that run on a timer. The click and the event are wired in the scene's
    // builder, and Update watches for its own case.
    void Start() override {
        if (caller == Caller::Task) StartTask(Run());
        if (caller == Caller::DelayedCall) Invoke([this] { Go(); }, 0.05f);
    }
    void Update() override {
        // Lets a few frames pass first, so that the load comes from a scene that is already
        // running.
        if (caller == Caller::Update && Time::frameCount() > 2) Go();
    }
    Task Run() {
        co_await Seconds(0.05);
        // The coroutine goes on after asking for the load and adds a second line, which shows that
        // its frame is still alive at that point.
        Go();
        seen->push_back("task still runs on " + object().name);
    }
};

class LoadFromFrameTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFromFrameTest, TheLoadWaitsForTheEndOfTheFrame) {
    auto backend = std::make_unique<HeadlessBackend>(1080, 1920);
    // Kept before the move so that the test can still send taps once the app owns the backend.
    HeadlessBackend* headless = backend.get();
    App app{std::move(backend)};
    std::vector<std::string> seen;
    static StaticEvent<> nudge;
    const Caller caller = GetParam().caller;
    // Captures the test's locals by reference, which holds because the scene is loaded while they
    // are still in scope.
    app.RegisterScene(0, "First", [&](App& a) {
        Object* o = a.CreateObject("loader");
        Loader* l = o->AddComponent<Loader>();
        l->caller = caller;
        l->seen = &seen;
        Canvas* canvas = Ui::CreateCanvas(a, "canvas");
        Button* b = Ui::CreateButton(canvas, "go", "go");
        // The button and the event hold a weak reference, so a call that comes after the load
        // finds it empty and does nothing.
        Ref<Loader> ref(l);
        b->onClick += [ref] { if (ref) ref->Go(); };
        l->Subscribe(nudge, [ref] { if (ref) ref->Go(); });
    });
    app.RegisterScene(1, "Second", [](App& a) { a.CreateObject("second"); });
    ASSERT_TRUE(app.LoadSceneNow("First"));
    EXPECT_EQ(app.activeSceneName(), "First") << "outside a frame the load is immediate";
    app.AdvanceFrames(1);
    if (caller == Caller::UiHandler) {
        // The middle of the 1080 by 1920 screen, where the button is expected; the click is
        // handled during the frames that follow.
        headless->Tap({540, 960});
    }
    if (caller == Caller::EventHandler) {
        // Raised from inside a frame, by a component's Update.
        struct Raiser : Component {
            // A class declared inside a function cannot use the function's ordinary locals, which
            // is one reason nudge is static. It is raised on each frame, and the loader's guard
            // lets only the first count.
            void Update() override { nudge.Invoke(); }
        };
        app.CreateObject("raiser")->AddComponent<Raiser>();
    }
    app.AdvanceFrames(10);
    ASSERT_FALSE(seen.empty());
    // Checked first because it shows the order: the code after the load ran while First was still
    // active, and Second took over later.
    EXPECT_EQ(seen[0], "loader after the load in First");
    EXPECT_EQ(app.activeSceneName(), "Second");
    EXPECT_NE(app.Find("second"), nullptr);
    EXPECT_EQ(app.Find("loader"), nullptr);
    if (caller == Caller::Task) {
        // The line written by Go and the one the task adds after it.
        EXPECT_EQ(seen.size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Callers, LoadFromFrameTest,
                         ::testing::Values(LoadCase{"Update", Caller::Update}, LoadCase{"Task", Caller::Task},
                                           LoadCase{"DelayedCall", Caller::DelayedCall},
                                           LoadCase{"UiHandler", Caller::UiHandler},
                                           LoadCase{"EventHandler", Caller::EventHandler}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- exceptions ----

// Throws from the one hook its case names; a bystander proves the frame went on.
struct Thrower : Component {
    std::string hook;
    // Throws only when the case names the hook that is running. Cases such as "delayed call" match
    // none of the hooks, so there the component stays quiet and the exception comes from
    // elsewhere.
    void Throw(const char* here) {
        if (hook == here) throw std::runtime_error(std::string("boom in ") + here);
    }
    void OnCreate() override { Throw("OnCreate"); }
    void OnEnable() override { Throw("OnEnable"); }
    void Start() override { Throw("Start"); }
    void FixedUpdate() override { Throw("FixedUpdate"); }
    void Update() override { Throw("Update"); }
    void LateUpdate() override { Throw("LateUpdate"); }
    void OnDisable() override { Throw("OnDisable"); }
    void OnDestroy() override { Throw("OnDestroy"); }
    void OnApplicationPause(bool) override { Throw("OnApplicationPause"); }
    void OnContactBegin(const Contact&) override { Throw("OnContactBegin"); }
};

struct Bystander : Component {
    // Counts the frames that reached Update, to be compared with the number of frames advanced.
    int updates = 0;
    void Update() override { ++updates; }
};

struct ThrowCase {
    const char* hook;          // what throws
    const char* logged;        // what the error line names
    bool namesComponent;       // the line names the Thrower and its object
};

class ExceptionBoundaryTest : public ::testing::TestWithParam<ThrowCase> {};

// Each case plants one exception, runs two frames, sets off whatever has to come from outside, and
// runs thirty more. It then expects an error line that names the source of the throw, and a
// bystander that missed no frame.
TEST_P(ExceptionBoundaryTest, AThrowingHandlerIsLoggedAndTheFrameGoesOn) {
    const ThrowCase& tc = GetParam();
    // A std::string, so the comparisons below are by text and not by pointer.
    const std::string hook = tc.hook;
    // Created before the app, so that it is listening when the first error is logged and is still
    // there while the app is torn down.
    testing::LogCapture log;
    auto backend = std::make_unique<HeadlessBackend>(1080, 1920);
    HeadlessBackend* headless = backend.get();
    App app{std::move(backend)};
    Object* o = app.CreateObject("thrower");
    Thrower* t = nullptr;
    {
        // The hook name is set after AddComponent, so OnCreate and OnEnable must wait for the end
        // of the scope to find it.
        App::BuildScope scope(app);
        t = o->AddComponent<Thrower>();
        t->hook = hook;
    }
    Bystander* bystander = app.CreateObject("bystander")->AddComponent<Bystander>();
    int laterHandler = 0;
    static StaticEvent<> raised;
    Canvas* canvas = Ui::CreateCanvas(app, "canvas");
    Button* button = Ui::CreateButton(canvas, "button", "button");

    if (hook == "OnContactBegin") {
        // Both objects stay at their starting position and so overlap; without gravity the thrower
        // does not fall away before the contact is seen.
        o->AddComponent<Rigidbody>()->SetGravityScale(0);
        o->AddComponent<CircleCollider>();
        Object* wall = app.CreateObject("wall");
        wall->AddComponent<BoxCollider>();
    } else if (hook == "delayed call") {
        t->Invoke([] { throw std::runtime_error("boom"); }, 0);
    } else if (hook == "repeating call") {
        // Counts before it throws, so the number shows how often it was called and not how often
        // it succeeded.
        t->InvokeRepeating([&] { ++laterHandler; throw std::runtime_error("boom"); }, 0, 0.1f);
    } else if (hook == "tween setter") {
        Tween::Value(o, 0, 1, 0.1f, [](float) { throw std::runtime_error("boom"); });
    } else if (hook == "tween curve") {
        // The return type has to be written out: a body that only throws would be taken as
        // returning void.
        Tween::Scale(o, {2, 2}, 0.1f).SetCurve([](float) -> float { throw std::runtime_error("boom"); });
    } else if (hook == "tween completion") {
        Tween::Scale(o, {2, 2}, 0.05f).OnComplete([] { throw std::runtime_error("boom"); });
    } else if (hook == "event handler") {
        // The throwing handler is added before the counting one, so the count shows whether the
        // event went on past the exception.
        t->Subscribe(raised, [] { throw std::runtime_error("boom"); });
        raised += [&] { ++laterHandler; };
    } else if (hook == "UI click") {
        button->onClick += [] { throw std::runtime_error("boom"); };
        button->onClick += [&] { ++laterHandler; };
    } else if (hook == "timed task") {
        t->StartTask([]() -> Task {
            // Moves the throw to a later resume by the scheduler; without a wait the exception
            // could come up while the task is still being started.
            co_await NextFrame();
            throw std::runtime_error("boom");
        }());
    } else if (hook == "task condition") {
        t->StartTask([]() -> Task {
            co_await NextFrame();
            // Asked once at once (false), then by the scheduler, which gets the exception.
            co_await Until([asked = 0]() mutable -> bool {
                if (++asked > 1) throw std::runtime_error("boom");
                return false;
            });
        }());
    }
    // Declared outside the branch so that the simulator is still alive when its callbacks come due
    // in the frames below.
    std::shared_ptr<MessagingSim> messaging;
    if (hook == "messaging callback") {
        messaging = std::make_shared<MessagingSim>();
        messaging->tokenDelaySeconds = 0.1;
        messaging->TokenReceived += [&](const std::string&) { ++laterHandler; };
        // The throwing callback comes from the dependency check, while the token arrives
        // separately after its 0.1 s; one must not stop the other.
        messaging->CheckAndFixDependenciesAsync([](MessagingDependencyStatus) { throw std::runtime_error("boom"); });
    }
    // Two frames let the components be created and started before they are paused, disabled,
    // destroyed or clicked.
    app.AdvanceFrames(2);
    if (hook == "UI click") headless->Tap({540, 960});
    // Raised here, outside a frame, so the exception has to be caught by the event itself;
    // otherwise it would come straight out into the test.
    if (hook == "event handler") raised.Invoke();
    if (hook == "OnApplicationPause") headless->Pause(true);
    if (hook == "OnDisable") o->SetActive(false);
    if (hook == "OnDestroy") app.Destroy(o);
    app.AdvanceFrames(30);

    bool found = false;
    // One line has to hold everything: the place that threw, the exception's own text and, where
    // the case asks for it, the component type and its object's quoted name. Matching parts spread
    // over several lines do not count.
    for (const std::string& line : log.errors)
        if (line.find(tc.logged) != std::string::npos && line.find("boom") != std::string::npos &&
            (!tc.namesComponent || (line.find("Thrower") != std::string::npos && line.find("\"thrower\"") != std::string::npos)))
            found = true;
    EXPECT_TRUE(found) << "no error line naming " << tc.logged << (log.errors.empty() ? "" : "; first: " + log.errors[0]);
    // 2 frames before the trigger and 30 after it. A frame cut short before the bystander's Update
    // would leave the count below 32.
    EXPECT_EQ(bystander->updates, 32) << "every frame ran to its end";
    if (hook == "event handler" || hook == "UI click") {
        EXPECT_EQ(laterHandler, 1) << "the other handlers still ran";
    }
    if (hook == "messaging callback") {
        EXPECT_EQ(laterHandler, 1) << "the token still arrives";
    }
    if (hook == "repeating call") {
        // More than three calls cannot come from the first one alone, so the 0.1 s repeat must
        // have gone on after its exception.
        EXPECT_GT(laterHandler, 3) << "a repeating call that threw still repeats";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, ExceptionBoundaryTest,
    ::testing::Values(ThrowCase{"OnCreate", "OnCreate", true}, ThrowCase{"OnEnable", "OnEnable", true},
                      ThrowCase{"Start", "Start", true}, ThrowCase{"FixedUpdate", "FixedUpdate", true},
                      ThrowCase{"Update", "Update", true}, ThrowCase{"LateUpdate", "LateUpdate", true},
                      ThrowCase{"OnDisable", "OnDisable", true}, ThrowCase{"OnDestroy", "OnDestroy", true},
                      ThrowCase{"OnApplicationPause", "OnApplicationPause", true},
                      ThrowCase{"OnContactBegin", "OnContactBegin", true},
                      ThrowCase{"delayed call", "a delayed call", true},
                      ThrowCase{"repeating call", "a repeating call", true},
                      ThrowCase{"tween setter", "a tween's value setter", false},
                      ThrowCase{"tween curve", "a tween's curve", false},
                      ThrowCase{"tween completion", "a tween's completion", false},
                      ThrowCase{"event handler", "an event handler", false},
                      ThrowCase{"UI click", "an event handler", false},
                      ThrowCase{"timed task", "a timed task", true},
                      ThrowCase{"task condition", "the wait condition of a timed task", true},
                      ThrowCase{"messaging callback", "a messaging callback", false}),
    [](const auto& info) {
        // Test names may hold letters and digits only, so spaces are dropped: "UI click" becomes
        // "UIclick". Two cases that differ only in dropped characters would end up with the same
        // name.
        std::string name;
        for (char c : std::string(info.param.hook))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

}  // namespace
}  // namespace skewer
