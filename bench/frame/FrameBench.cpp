// One headless frame of the real game scene with its screens, of a game-sized synthetic scene,
// and of their parts alone: the bare frame (the floor), the task scheduler alone, the physics
// alone and, as its floor, the same bodies in bare Box2D. Each reports microseconds per frame and
// heap allocations per frame in steady state (counted by the global operator new below).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "game/GamePlayManager.hpp"
#include "engine/App.hpp"
#include "engine/physics/Physics.hpp"
#include "prefs/Prefs.hpp"
#include "engine/Random.hpp"
#include "engine/render/Render.hpp"
#include "types/Log.hpp"
#include "engine/Tasks.hpp"
#include "engine/Time.hpp"
#include "engine/Tween.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "scenes/Scenes.hpp"
#include "backends/sim/StandIns.hpp"

namespace {
std::atomic<std::uint64_t> gAllocations{0};

void* Allocate(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace skewer {
namespace {

constexpr int WHEEL_KNIVES = 40;
constexpr int FALLING_BODIES = 20;
constexpr int TASKS = 50;
constexpr int TWEENS = 50;
constexpr int OBJECTS = 200;

// Turns the wheel as its rotation program would.
class Turner : public Component {
protected:
    void Update() override { transform().localAngle += 120 * Time::deltaTime(); }
};

// Drops its body again from the top once it has fallen out of view, so the scene stays busy.
class Recycler : public Component {
public:
    Vec2 top;
    int contacts = 0;

protected:
    void Start() override { rb_ = object().GetComponent<Rigidbody>(); }
    void FixedUpdate() override {
        if (transform().position().y > -6) return;
        transform().SetPosition(top);
        rb_->SetVelocity({0, 0});
    }
    void OnContactBegin(const Contact&) override { ++contacts; }

private:
    Rigidbody* rb_ = nullptr;
};

// A timed task that loops forever, as countdowns and supply loops do.
class Looper : public Component {
public:
    bool everyFrame = false;
    int rounds = 0;

protected:
    void Start() override { StartTask(Loop()); }

private:
    Task Loop() {
        for (;;) {
            if (everyFrame)
                co_await NextFrame{};
            else
                co_await Seconds(0.1);
            ++rounds;
        }
    }
};

void AddTasks(App& app) {
    for (int i = 0; i < TASKS; ++i) app.CreateObject("task " + std::to_string(i))->AddComponent<Looper>()->everyFrame = i % 2 == 0;
}

std::vector<Recycler*> AddPhysics(App& app) {
    std::vector<Recycler*> bodies;
    Object* wheel = app.CreateObject("wheel");
    wheel->tag = "Wood";
    wheel->transform().localPosition = {0, 1};
    wheel->AddComponent<CircleCollider>()->radius = 1.5f;
    wheel->AddComponent<Turner>();
    for (int i = 0; i < WHEEL_KNIVES; ++i) {
        Object* knife = app.CreateObject("knife " + std::to_string(i), wheel);
        knife->tag = "Knife";
        const float angle = static_cast<float>(i) * 360.0f / WHEEL_KNIVES;
        knife->transform().localPosition = Vec2{1.9f, 0}.Rotated(angle);
        knife->transform().localAngle = angle - 90;
        knife->AddComponent<Rigidbody>()->SetBodyType(BodyType::Kinematic);
        knife->AddComponent<BoxCollider>()->size = {0.15f, 0.8f};
    }
    for (int i = 0; i < FALLING_BODIES; ++i) {
        Object* ball = app.CreateObject("apple " + std::to_string(i));
        ball->tag = "Apple";
        const Vec2 top{-3.0f + 6.0f * static_cast<float>(i) / (FALLING_BODIES - 1), 4.0f + static_cast<float>(i % 5)};
        ball->transform().localPosition = top;
        ball->AddComponent<Rigidbody>();
        ball->AddComponent<CircleCollider>()->radius = 0.12f;
        Recycler* recycler = ball->AddComponent<Recycler>();
        recycler->top = top;
        bodies.push_back(recycler);
    }
    return bodies;
}

void AddTweens(App& app, int objects) {
    for (int i = 0; i < TWEENS; ++i) {
        Object* o = app.CreateObject("tween " + std::to_string(i));
        if (i % 2 == 0)
            Tween::LocalMoveY(o, 1, 0.5f).SetLoops(-1, LoopType::PingPong);
        else
            Tween::Scale(o, {1.2f, 1.2f}, 0.3f).SetLoops(-1, LoopType::PingPong).SetEase(Ease::OutBounce);
        // Plain children (icons, labels) fill the scene up to its object count.
        if (objects > 0) {
            app.CreateObject("icon " + std::to_string(i), o);
            --objects;
        }
    }
}

// Runs the scene into steady state, counts the allocations of 10 s of frames, then times one
// frame per iteration. (Counting outside the timed loop keeps the benchmark's own bookkeeping out.)
void RunFrames(benchmark::State& state, App& app, const std::vector<Recycler*>& bodies = {}, double warmUp = 3,
               int COUNTED_FRAMES = 600) {
    app.Advance(warmUp);
    auto contacts = [&] {
        long n = 0;
        for (Recycler* r : bodies) n += r->contacts;
        return n;
    };
    const long contactsBefore = contacts();
    const std::uint64_t allocationsBefore = gAllocations.load();
    app.AdvanceFrames(COUNTED_FRAMES);
    const std::uint64_t allocations = gAllocations.load() - allocationsBefore;
    const long contactEvents = contacts() - contactsBefore;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) app.AdvanceFrames(1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto frames = static_cast<double>(state.iterations());
    state.counters["us_per_frame"] = std::chrono::duration<double, std::micro>(elapsed).count() / frames;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / COUNTED_FRAMES;
    state.counters["contacts_per_frame"] = static_cast<double>(contactEvents) / COUNTED_FRAMES;
    state.counters["objects"] = static_cast<double>(app.objects().size());
    state.counters["bodies"] = static_cast<double>(app.physics().BodyCount());
    state.counters["tasks"] = static_cast<double>(app.tasks().Count());
    state.counters["tweens"] = static_cast<double>(app.tweens().Count());
}

// The floor: a frame with nothing in it.
void BM_EmptyFrame(benchmark::State& state) {
    App app(std::make_unique<HeadlessBackend>());
    RunFrames(state, app);
}
BENCHMARK(BM_EmptyFrame);

// The task scheduler alone: 50 looping tasks. Must not allocate per frame.
void BM_TasksOnlyFrame(benchmark::State& state) {
    App app(std::make_unique<HeadlessBackend>());
    AddTasks(app);
    RunFrames(state, app);
}
BENCHMARK(BM_TasksOnlyFrame);

// The physics alone: a turning wheel with 40 kinematic knives, 20 falling bodies hitting it.
void BM_PhysicsOnlyFrame(benchmark::State& state) {
    App app(std::make_unique<HeadlessBackend>());
    const auto bodies = AddPhysics(app);
    RunFrames(state, app, bodies);
}
BENCHMARK(BM_PhysicsOnlyFrame);

// The floor of the physics: the same wheel, knives and falling bodies in bare Box2D, stepped at
// the same fixed rate per 1/60 s frame, with the knives driven by hand as the engine drives them.
void BM_Box2DFloorFrame(benchmark::State& state) {
    b2World world({0, -9.81f});
    b2BodyDef wheelDef;
    wheelDef.position = {0, 1};
    b2Body* wheel = world.CreateBody(&wheelDef);
    b2CircleShape disc;
    disc.m_radius = 1.5f;
    wheel->CreateFixture(&disc, 1);
    std::vector<b2Body*> knives;
    for (int i = 0; i < WHEEL_KNIVES; ++i) {
        b2BodyDef def;
        def.type = b2_kinematicBody;
        b2Body* knife = world.CreateBody(&def);
        b2PolygonShape blade;
        blade.SetAsBox(0.075f, 0.4f);
        knife->CreateFixture(&blade, 1);
        knives.push_back(knife);
    }
    std::vector<std::pair<b2Body*, b2Vec2>> balls;
    for (int i = 0; i < FALLING_BODIES; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = {-3.0f + 6.0f * static_cast<float>(i) / (FALLING_BODIES - 1), 4.0f + static_cast<float>(i % 5)};
        b2Body* ball = world.CreateBody(&def);
        b2CircleShape round;
        round.m_radius = 0.12f;
        ball->CreateFixture(&round, 1);
        balls.emplace_back(ball, def.position);
    }
    float wheelAngle = 0;
    double accumulator = 0;
    bool placed = false;
    auto frame = [&] {
        accumulator += 1.0 / 60.0;
        while (accumulator >= 0.02 - 1e-6) {
            accumulator -= 0.02;
            const float next = wheelAngle + 120 * DEG2RAD * 0.02f;
            wheel->SetTransform({0, 1}, next);
            for (int i = 0; i < WHEEL_KNIVES; ++i) {
                const float a = static_cast<float>(i) * 2 * PI / WHEEL_KNIVES;
                const Vec2 target = Vec2{0, 1} + Vec2{1.9f, 0}.Rotated((a + next) * RAD2DEG);
                if (!placed) {
                    knives[static_cast<std::size_t>(i)]->SetTransform({target.x, target.y}, a + next - PI / 2);
                    continue;
                }
                const b2Vec2 at = knives[static_cast<std::size_t>(i)]->GetPosition();
                knives[static_cast<std::size_t>(i)]->SetLinearVelocity({(target.x - at.x) / 0.02f, (target.y - at.y) / 0.02f});
                knives[static_cast<std::size_t>(i)]->SetAngularVelocity(120 * DEG2RAD);
            }
            placed = true;
            wheelAngle = next;
            for (auto& [ball, top] : balls)
                if (ball->GetPosition().y < -6) {
                    ball->SetTransform(top, 0);
                    ball->SetLinearVelocity({0, 0});
                }
            world.Step(0.02f, 8, 3);
        }
    };
    for (int i = 0; i < 180; ++i) frame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) frame();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    state.counters["us_per_frame"] = std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(state.iterations());
    state.counters["bodies"] = world.GetBodyCount();
}
BENCHMARK(BM_Box2DFloorFrame);

// The game-sized scene: 200 objects, 60 bodies, 50 tasks, 50 tweens.
void BM_GameSceneFrame(benchmark::State& state) {
    App app(std::make_unique<HeadlessBackend>());
    const auto bodies = AddPhysics(app);
    AddTasks(app);
    const int sofar = 1 + WHEEL_KNIVES + FALLING_BODIES + TASKS + TWEENS;
    AddTweens(app, OBJECTS - sofar);
    RunFrames(state, app, bodies);
}
BENCHMARK(BM_GameSceneFrame);

// Headless, but the frame's draw lists are built as the window builds them (the world, then the
// UI), so a frame costs what it costs in the window short of the pixels.
class DrawListBackend : public HeadlessBackend {
public:
    using HeadlessBackend::HeadlessBackend;
    void Present(App& app) override {
        HeadlessBackend::Present(app);
        frame.clear();
        BuildWorldDrawList(app, frame);
        app.ui().AppendDrawCommands(frame);
    }
    DrawList frame;
};

// The game scene as the player has it: the turning wheel, a knife in hand, the score, stage and
// knife counter on screen (screen 0); with the game-over screen shown over it (screen 1); or with
// the continue offer counting down over it (screen 2: its ten seconds hold 1 s of warming up, 5 s
// of counted frames and the timed ones).
void BM_RealGameSceneFrame(benchmark::State& state) {
    Log::SetSink([](Log::Level, std::string_view) {});  // the wheels' log lines would flood the report
    Prefs::OpenInMemory();
    Random::InitState(1);
    {
        auto* backend = new DrawListBackend(720, 1280);
        App app{std::unique_ptr<Backend>(backend)};
        InstallMissingStandIns();
        RegisterScenes(app);
        if (!app.LoadSceneNow("GameScene") || !GamePlayManager::instance) {
            state.SkipWithError("the game scene could not be built");
            return;
        }
        app.AdvanceFrames(1);
        GamePlayManager& gpm = *GamePlayManager::instance;
        if (state.range(0) == 1) gpm.ShowGameOverPopup();
        if (state.range(0) == 2) {
            gpm.currentShowingAdsPopup = gpm.StartTask(gpm.ShowAdPopup());
            RunFrames(state, app, {}, 1, 300);
        } else {
            RunFrames(state, app);
        }
        state.counters["draw_commands"] = static_cast<double>(backend->frame.size());
    }
    Prefs::Close();
    Log::SetSink({});
}
BENCHMARK(BM_RealGameSceneFrame)->Arg(0)->Arg(1)->ArgName("screen");
// The timed frames must end before the offer lapses.
BENCHMARK(BM_RealGameSceneFrame)->Arg(2)->ArgName("screen")->Iterations(200);

} // namespace
} // namespace skewer
