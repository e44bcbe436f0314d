/*
 * Drives an App on the headless backend frame by frame and checks when component hooks run, how
 * objects are activated, destroyed and reparented, and how scenes load. Probe components write
 * their hooks into a journal that the fixture owns and reaches them through a global pointer; the
 * tests compare that journal with the expected order. Most tests first run a frame or two to get
 * creation and start out of the way, then clear the journal so that only the hooks under test
 * remain.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/LogCapture.hpp"
#include "engine/App.hpp"
#include "engine/Time.hpp"
#include "engine/Tween.hpp"
#include "types/WallClock.hpp"
#include "backends/headless/HeadlessBackend.hpp"

namespace skewer {
namespace {

// Null outside a fixture's life; a Probe then drops its notes instead of writing to a journal that
// is gone.
std::vector<std::string>* gJournal = nullptr;

// Writes every hook it receives into the journal, tagged with its name.
class Probe : public Component {
public:
    explicit Probe(std::string tag) : tag_(std::move(tag)) {}
    int wired = 0;  // set by the builder after AddComponent
    // Stays -1 until OnCreate has run, so a test can tell "not created yet" from "created before
    // the wiring" (0).
    int wiredAtCreate = -1;

protected:
    void OnCreate() override {
        // Takes a copy at the moment of creation; comparing it with the value set later shows
        // whether the builder's wiring came first.
        wiredAtCreate = wired;
        Note("create");
    }
    void OnEnable() override { Note("enable"); }
    void Start() override { Note("start"); }
    void FixedUpdate() override { NoteOnce("fixed"); }
    void Update() override { NoteOnce("update"); }
    void LateUpdate() override { NoteOnce("late"); }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }

private:
    void Note(const char* what) {
        if (gJournal) gJournal->push_back(tag_ + ":" + what);
    }
    // Hooks that repeat each frame are noted the first time only, which keeps the journal the same
    // length however many frames a test runs.
    void NoteOnce(const char* what) {
        if (!seen_.count(what)) {
            seen_.insert(what);
            Note(what);
        }
    }
    std::string tag_;
    std::set<std::string> seen_;
};

class LifecycleTest : public ::testing::Test {
protected:
    LifecycleTest() { gJournal = &journal; }
    // Runs before the members are destroyed, so hooks that Probes receive while the App goes down
    // are not noted.
    ~LifecycleTest() override { gJournal = nullptr; }
    // Must be declared before app: members are destroyed in reverse order, so components that hold
    // a direct pointer to the journal can still write to it during the App's teardown.
    std::vector<std::string> journal;
    App app{std::make_unique<HeadlessBackend>()};
};

TEST_F(LifecycleTest, HooksRunInOrderAndStartPrecedesTheFirstStep) {
    app.CreateObject("a")->AddComponent<Probe>("a");
    app.AdvanceFrames(1);  // 1/60 s: shorter than one fixed step of 0.02 s
    EXPECT_EQ(journal, (std::vector<std::string>{"a:create", "a:enable", "a:start", "a:update", "a:late"}));
    app.AdvanceFrames(1);
    // Two frames make 0.033 s, enough for one fixed step. Update and LateUpdate ran again too, but
    // NoteOnce mutes them, so the fixed step is the last entry.
    EXPECT_EQ(journal.back(), "a:fixed");
}

TEST_F(LifecycleTest, EachFrameRunsItsPassesInOrder) {
    // One pass of each kind notes itself once, in a frame that holds a fixed step.
    struct Passes : Component {
        std::vector<std::string>* log = nullptr;
        bool recording = false;
        std::set<std::string> seen;
        void Note(const std::string& what) {
            // The insert reports whether the name is new, so a pass that runs more than once in
            // the frame is still noted once. Calls made before recording is switched on don't use
            // up the name.
            if (recording && seen.insert(what).second) log->push_back(what);
        }
        void FixedUpdate() override { Note("fixed"); }
        void Update() override { Note("update"); }
        void LateUpdate() override { Note("late"); }
    };
    struct Doomed : Component {
        std::vector<std::string>* log = nullptr;
        // Writes past the recording flag, as this component has a single hook to report.
        void OnDestroy() override { log->push_back("destroy"); }
    };
    Passes* p = app.CreateObject("passes")->AddComponent<Passes>();
    p->log = &journal;
    Object* doomed = app.CreateObject("doomed");
    doomed->AddComponent<Doomed>()->log = &journal;
    app.AdvanceFrames(1);  // 1/60 s: started, no fixed step yet
    journal.clear();

    // The task takes p as a parameter, not as a capture: a coroutine copies its parameters into
    // its own frame, while captures live in the lambda object, which is gone once this statement
    // ends.
    p->StartTask([](Passes* self) -> Task {
        co_await NextFrame();
        self->Note("task");
    }(p));
    p->StartTask([](Passes* self) -> Task {
        co_await EndOfFrame();
        self->Note("end of frame");
    }(p));
    p->Invoke([p] { p->Note("delayed call"); }, 0);
    Tween::Value(&p->object(), 0, 1, 1, [p](float) { p->Note("tween"); });
    app.Destroy(doomed);
    // Switched on last, so that nothing the set-up calls above may run at once gets into the
    // journal.
    p->recording = true;
    app.AdvanceFrames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"fixed", "update", "task", "delayed call", "tween", "late",
                                                 "end of frame", "destroy"}));
}

TEST_F(LifecycleTest, ObjectCreatedMidFrameStartsBeforeItsFirstUpdate) {
    class Spawner : public Component {
    protected:
        void Update() override {
            if (!done_) {
                done_ = true;
                app().CreateObject("late")->AddComponent<Probe>("late");
            }
        }
        bool done_ = false;
    };
    app.CreateObject("spawner")->AddComponent<Spawner>();
    app.AdvanceFrames(1);
    // The object made inside Update is created and enabled on the spot, but its start waits for
    // the next frame.
    EXPECT_EQ(journal, (std::vector<std::string>{"late:create", "late:enable"}));
    app.AdvanceFrames(1);
    ASSERT_GE(journal.size(), 4u);
    // The second frame also holds a fixed step, so start has to come before that as well as before
    // Update.
    EXPECT_EQ(journal[2], "late:start");
}

TEST_F(LifecycleTest, BuildScopeWiresComponentsBeforeTheyAreCreated) {
    Probe* probe = nullptr;
    {
        App::BuildScope scope(app);
        probe = app.CreateObject("a")->AddComponent<Probe>("a");
        probe->wired = 7;
        // AddComponent has returned, yet no hook has run: creation is held back until the scope
        // closes, which leaves room to set fields.
        EXPECT_TRUE(journal.empty());
    }
    EXPECT_EQ(probe->wiredAtCreate, 7);
    const Template tmpl = [](App& a) {
        Object* root = a.CreateObject("t");
        // The template sets the field after AddComponent without opening a scope of its own; the
        // value still arrives in time because Instantiate holds creation back as well.
        a.CreateObject("child", root)->AddComponent<Probe>("child")->wired = 3;
        return root;
    };
    Object* made = app.Instantiate(tmpl, {2, 3}, 90, nullptr);
    EXPECT_EQ(made->FindChild("child")->GetComponent<Probe>()->wiredAtCreate, 3);
    EXPECT_FLOAT_EQ(made->transform().position().x, 2);
    EXPECT_FLOAT_EQ(made->transform().angle(), 90);
}

TEST_F(LifecycleTest, DestructionIsDeferredTakesChildrenAndNullsRefs) {
    Object* parent = app.CreateObject("parent");
    Object* child = app.CreateObject("child", parent);
    parent->AddComponent<Probe>("p");
    Probe* childProbe = child->AddComponent<Probe>("c");
    Ref<Object> parentRef(parent), childRef(child);
    Ref<Probe> probeRef(childProbe);
    app.AdvanceFrames(2);
    journal.clear();

    app.Destroy(parent);
    EXPECT_TRUE(parentRef) << "destruction waits for the end of the frame";
    app.Destroy(parent);  // twice: no effect
    app.AdvanceFrames(1);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(probeRef);
    // Both objects are disabled before either is destroyed, parent first each time. Four entries
    // also show that the second request added no second round of hooks.
    EXPECT_EQ(journal, (std::vector<std::string>{"p:disable", "c:disable", "p:destroy", "c:destroy"}));
    app.Destroy(probeRef.get());  // a destroyed target reads as null: no effect, no crash
    app.AdvanceFrames(1);
}

TEST_F(LifecycleTest, DelayedDestructionWaitsForGameTime) {
    Ref<Object> ref(app.CreateObject("a"));
    app.Destroy(ref.get(), 0.5f);
    // 0.45 s falls short of the 0.5 s delay and the 0.1 s below goes past it, so the test does not
    // hang on the exact frame in which the delay runs out.
    app.Advance(0.45);
    EXPECT_TRUE(ref);
    app.Advance(0.1);
    EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, DeactivationHidesTheTreeAndReactivationShowsIt) {
    Object* parent = app.CreateObject("parent");
    Object* child = app.CreateObject("child", parent);
    child->AddComponent<Probe>("c");
    app.AdvanceFrames(1);
    journal.clear();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    // A child keeps its own flag when its parent is switched off; only the state derived from the
    // whole chain changes. That flag is what lets it come back with the parent.
    EXPECT_TRUE(child->activeSelf());
    parent->SetActive(true);
    // No frame runs between the two calls, so the hooks must run inside SetActive itself.
    EXPECT_EQ(journal, (std::vector<std::string>{"c:disable", "c:enable"}));
}

TEST_F(LifecycleTest, ComponentOnInactiveObjectIsCreatedAtFirstActivation) {
    Object* o = app.CreateObject("o");
    o->SetActive(false);
    o->AddComponent<Probe>("o");
    app.AdvanceFrames(1);
    EXPECT_TRUE(journal.empty());
    o->SetActive(true);
    app.AdvanceFrames(1);
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(journal[0], "o:create");
    EXPECT_EQ(journal[2], "o:start");
}

TEST_F(LifecycleTest, ReparentingKeepsTheWorldPose) {
    Object* a = app.CreateObject("a");
    a->transform().localPosition = {10, 0};
    a->transform().localAngle = 90;
    a->transform().localScale = {2, 2};
    Object* b = app.CreateObject("b");
    b->transform().localPosition = {10, 4};
    b->transform().localAngle = 30;
    // Keeping the world pose means new local values: the offset (0, 4) turned back by 90 degrees
    // and divided by the scale 2 gives (2, 0), the angle becomes 30 - 90 = -60 and the scale 1 /
    // 2.
    b->transform().SetParent(a);
    EXPECT_NEAR(b->transform().position().x, 10, 1e-4);
    EXPECT_NEAR(b->transform().position().y, 4, 1e-4);
    EXPECT_NEAR(b->transform().angle(), 30, 1e-4);
    EXPECT_NEAR(b->transform().lossyScale().x, 1, 1e-5);
    // Turning the parent carries the child around it.
    a->transform().localAngle = 180;
    // The local offset (2, 0) times 2, turned by 180 degrees, is (-4, 0); added to the parent's
    // (10, 0) it gives (6, 0).
    EXPECT_NEAR(b->transform().position().x, 6, 1e-4);
    EXPECT_NEAR(b->transform().position().y, 0, 1e-4);
    b->transform().SetParent(nullptr);
    EXPECT_NEAR(b->transform().position().x, 6, 1e-4);
}

TEST_F(LifecycleTest, ScenesLoadByNameAndIndexKeepingKeptObjects) {
    std::vector<std::string> loaded;
    app.sceneLoaded += [&](const std::string& name, int index) { loaded.push_back(name + "#" + std::to_string(index)); };
    app.RegisterScene(0, "HomeScene", [](App& a) { a.CreateObject("home"); });
    app.RegisterScene(1, "GameScene", [](App& a) { a.CreateObject("game"); });
    ASSERT_TRUE(app.LoadSceneNow("HomeScene"));
    // Made after HomeScene has loaded, so like "home" it would go with the next load if it were
    // not marked as kept.
    Object* keeper = app.CreateObject("keeper");
    app.KeepAcrossLoads(keeper);
    Ref<Object> keeperRef(keeper);
    EXPECT_TRUE(app.LoadScene(1));
    app.AdvanceFrames(1);
    EXPECT_EQ(app.activeSceneName(), "GameScene");
    EXPECT_EQ(app.Find("home"), nullptr);
    EXPECT_NE(app.Find("game"), nullptr);
    EXPECT_TRUE(keeperRef);
    EXPECT_EQ(loaded, (std::vector<std::string>{"HomeScene#0", "GameScene#1"}));

    // Set up before the failing loads, so that it catches the errors they log. A failed load
    // returns false and leaves the active scene as it is.
    testing::LogCapture log;
    EXPECT_FALSE(app.LoadScene("NoSuchScene"));
    EXPECT_FALSE(app.LoadScene(7));
    app.AdvanceFrames(1);
    EXPECT_EQ(app.activeSceneName(), "GameScene");
    EXPECT_TRUE(log.HasError("NoSuchScene"));
    EXPECT_TRUE(log.HasError("build index 7"));
}

TEST(AppTeardown, ASecondAppStartsWithEveryStaticReset) {
    // Static, so it outlives both Apps; without a reset the listener added under the first would
    // still be called under the second.
    static StaticEvent<int> someEvent;
    int calls = 0;
    {
        App first(std::make_unique<HeadlessBackend>());
        someEvent += [&](int) { ++calls; };
        Time::SetTimeScale(0.5f);
        WallClock::PinUtcOffset(TimeSpan::FromHours(3));
        first.Advance(2);
        // Two seconds at half speed give about 1 s of game time. This proves the clock has moved,
        // so the zero checked later is a real reset.
        EXPECT_GT(Time::time(), 0.9f);
    }
    App second(std::make_unique<HeadlessBackend>());
    someEvent.Invoke(1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(someEvent.ListenerCount(), 0u);
    EXPECT_EQ(Time::time(), 0.0f);
    EXPECT_EQ(Time::frameCount(), 0);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(WallClock::PinnedUtcOffset());
    EXPECT_EQ(App::current(), &second);
}

}  // namespace
}  // namespace skewer
