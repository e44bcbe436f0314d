/*
 * Runs the game's main loop and owns the objects, components, delayed calls and scenes it works
 * on. Frame fixes the order: input, starts, fixed steps, updates, tasks, delayed calls, tweens,
 * layout, drawing, then destruction. Destroy and LoadScene only record a request, because hooks
 * may still be using the objects concerned; RunDestruction and PerformSceneLoad act on it at set
 * points. Components pass through created, enabled, started and destroyed, with a flag for each
 * stage so that no hook runs twice. Game code is called through CallGameCode, and loops around it
 * use copies, Refs or indices, since it may add or remove what they walk.
 */
#include "engine/App.hpp"

#include <algorithm>
#include <cmath>

#include "engine/GameCode.hpp"
#include "types/Log.hpp"
#include "engine/physics/Physics.hpp"
#include "types/Statics.hpp"
#include "engine/TimeState.hpp"
#include "engine/Tween.hpp"
#include "engine/ui/Ui.hpp"
#include "types/WallClock.hpp"

namespace skewer {

namespace {
App* gCurrent = nullptr;
// Physics and FixedUpdate advance in steps of 0.02 s, 50 per second of game time, whatever the
// frame rate.
constexpr double FIXED_STEP = 0.02;
constexpr double MAX_DELTA = 1.0 / 3.0;  // a long stall does not fast-forward the game
// Sums of many small frame times drift a little. Without this margin, a call due at 1.0 could miss
// a clock reading 0.9999999 and run a frame late.
constexpr double CLOCK_TOLERANCE = 1e-6;

// Hooks may destroy components while a caller walks the list. A Ref then reads empty, where a raw
// pointer would dangle.
std::vector<Ref<Component>> RefsOf(const std::vector<std::unique_ptr<Component>>& owned) {
    std::vector<Ref<Component>> refs;
    refs.reserve(owned.size());
    for (auto& c : owned) refs.emplace_back(c.get());
    return refs;
}
} // namespace

App* App::current() { return gCurrent; }

// The global pointer and the backend's link are set before the subsystems are built, so the app
// can already be reached while they are constructed.
App::App(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {
    if (gCurrent) Log::Error("a second app was created while another one runs; the newest one is current");
    gCurrent = this;
    backend_->app_ = this;
    // A backend whose wall clock moves with the frames gets a manual clock, so hours of refills
    // pass in a test.
    if (backend_->WallClockFollowsFrames() && !WallClock::IsManual()) WallClock::SetUtcNow(WallClock::UtcNow());
    tasks_ = std::make_unique<TaskScheduler>();
    physics_ = std::make_unique<PhysicsWorld>(*this);
    tweens_ = std::make_unique<TweenSystem>();
    ui_ = std::make_unique<UiSystem>(*this);
}

// Order matters: the destruction hooks run first, while tasks, tweens, UI and physics still exist
// for them to use. The subsystems go next, the backend last, and the current app is cleared only
// at the very end, so App::current() works throughout.
App::~App() {
    tearingDown_ = true;
    // RunDestruction passes over kept roots even when it destroys everything, so the mark has to
    // be cleared first.
    for (auto& o : objects_) o->keepAcrossLoads_ = false;
    RunDestruction(true);
    tasks_->StopAll();
    tweens_->Clear();
    calls_.clear();
    ui_.reset();
    physics_.reset();
    objects_.clear();
    tasks_.reset();
    backend_.reset();
    Statics::ResetAll();
    if (gCurrent == this) gCurrent = nullptr;
}

// ---- objects ----

void App::Register(Object* object) { objects_.emplace_back(object); }

Object* App::CreateObject(std::string name, Object* parent) {
    auto* object = new Object(*this, std::move(name));
    Register(object);
    if (parent) object->transform().SetParent(parent, false);
    return object;
}

// The scope is declared first and so closes last: OnCreate and OnEnable of the built components
// run after the parent, position and angle are set, and see the object in its final place. Inside
// an outer scope they wait until that one closes. Returns null when the template builds nothing.
Object* App::Instantiate(const Template& tmpl, Vec2 position, float angle, Object* parent) {
    BuildScope scope(*this);
    Object* root = nullptr;
    if (tmpl) CallGameCode(nullptr, "a template", [&] { root = tmpl(*this); });
    if (!root) {
        Log::Error("a template built nothing");
        return nullptr;
    }
    if (parent) root->transform().SetParent(parent, false);
    root->transform().SetPosition(position);
    root->transform().SetAngle(angle);
    return root;
}

App::BuildScope::BuildScope(App& app) : app_(app) { ++app_.buildDepth_; }

// Only the outermost scope creates components. With a template instantiated inside a scene builder
// the depth goes 1, 2, 1, 0, and creation happens at 0.
App::BuildScope::~BuildScope() {
    if (--app_.buildDepth_ > 0) return;
    // Components wired inside the scope are created now, in attach order.
    auto pending = std::move(app_.pendingCreates_);
    // The list is taken over before any hook runs, because an OnCreate may open a scope of its own
    // and fill pendingCreates_ again.
    app_.pendingCreates_.clear();
    for (const Ref<Component>& ref : pending) {
        Component* c = ref.get();
        if (!c || c->object().destroyRequested()) continue;
        if (c->object().activeInHierarchy()) app_.CreateComponent(c);
    }
}

void App::OnComponentAttached(Component* component) {
    // A component added to an object that is being destroyed (from an OnDestroy) goes with it
    // unseen: it is never created, so it gets no OnDestroy either.
    if (component->object().dead_) {
        component->destroyed_ = true;
        component->life_.reset();
        return;
    }
    components_.push_back(component);
    if (buildDepth_ > 0) {
        pendingCreates_.emplace_back(component);
        return;
    }
    // On an inactive object the component stays uncreated until ActivateTree reaches it.
    if (component->object().activeInHierarchy()) CreateComponent(component);
}

// created_ is set before the hook, so an OnCreate that activates its own object does not run
// twice. The enabled state is read after the hook, since OnCreate may have switched the component
// off.
void App::CreateComponent(Component* c) {
    if (!c->created_) {
        c->created_ = true;
        CallGameCode(c, "OnCreate", [c] { c->OnCreate(); });
    }
    if (c->enabled_ && !c->enabledCalled_ && c->object().activeInHierarchy()) EnableComponent(c);
}

void App::EnableComponent(Component* c) {
    if (c->destroyed_) return;
    if (!c->created_) {
        c->created_ = true;
        CallGameCode(c, "OnCreate", [c] { c->OnCreate(); });
    }
    if (c->enabledCalled_ || !c->enabled_ || !c->object().activeInHierarchy()) return;
    c->enabledCalled_ = true;
    CallGameCode(c, "OnEnable", [c] { c->OnEnable(); });
    // Start is queued, not called, so it runs from RunStarts after the components built together
    // have been created. A component that has already started is not queued again when it is
    // re-enabled.
    if (!c->started_) pendingStarts_.emplace_back(c);
}

// enabledCalled_ pairs the hooks: OnDisable runs only after an OnEnable, and once for each.
void App::DisableComponent(Component* c) {
    if (!c->enabledCalled_) return;
    c->enabledCalled_ = false;
    CallGameCode(c, "OnDisable", [c] { c->OnDisable(); });
}

// The root is handled whatever its own flag says, as the caller has just switched it. A child that
// is switched off itself is skipped with its whole subtree and keeps its state.
void App::ActivateTree(Object* object, bool root) {
    if (!root && !object->activeSelf_) return;
    // Copies: hooks may add components or children.
    const auto comps = RefsOf(object->components_);
    for (auto& ref : comps)
        if (Component* c = ref.get()) {
            if (buildDepth_ > 0 && !c->created_) continue;  // created when the scope closes
            CreateComponent(c);
        }
    std::vector<Ref<Object>> kids(object->transform().children().begin(), object->transform().children().end());
    for (auto& kid : kids)
        if (Object* k = kid.get()) ActivateTree(k, false);
}

void App::DeactivateTree(Object* object, bool root) {
    if (!root && !object->activeSelf_) return;
    const auto comps = RefsOf(object->components_);
    for (auto& ref : comps)
        if (Component* c = ref.get()) {
            DisableComponent(c);
            // Deactivation ends the component's tasks for good; activating it again does not
            // resume them. Calls made with Invoke are not cancelled here, only on destruction.
            tasks_->StopOwnedBy(c);
        }
    std::vector<Ref<Object>> kids(object->transform().children().begin(), object->transform().children().end());
    for (auto& kid : kids)
        if (Object* k = kid.get()) DeactivateTree(k, false);
}

void App::Activate(Object* object) { ActivateTree(object, true); }
void App::Deactivate(Object* object) { DeactivateTree(object, true); }

void App::Destroy(Object* object, float delay) {
    if (!object || object->destroyRequested_) return;
    if (delay > 0) {
        pendingDestroy_.push_back({Ref<Object>(object), clocks_.time + delay});
        return;
    }
    object->destroyRequested_ = true;
    pendingDestroy_.push_back({Ref<Object>(object), -1});
}

void App::Destroy(Component* component) {
    if (!component) return;
    pendingComponentDestroy_.emplace_back(component);
}

void App::KeepAcrossLoads(Object* object) {
    if (!object) return;
    // Only roots are kept; a child is kept with its root.
    Object* root = object;
    while (root->transform().parent()) root = root->transform().parent();
    root->keepAcrossLoads_ = true;
}

// Searches in order of creation, so the oldest active match wins. Objects already marked for
// destruction are passed over, though they still exist until the frame ends.
Object* App::Find(std::string_view name) const {
    for (auto& o : objects_)
        if (o->name == name && o->activeInHierarchy() && !o->destroyRequested_) return o.get();
    return nullptr;
}

Object* App::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (o->tag == tag && o->activeInHierarchy() && !o->destroyRequested_) return o.get();
    return nullptr;
}

std::vector<Object*> App::FindAllWithTag(std::string_view tag) const {
    std::vector<Object*> out;
    for (auto& o : objects_)
        if (o->tag == tag && o->activeInHierarchy() && !o->destroyRequested_) out.push_back(o.get());
    return out;
}

TaskHandle App::StartTask(Task task) { return tasks_->Start(std::move(task), nullptr); }

// ---- destruction ----

void App::DestroyComponentNow(Component* c) {
    if (c->destroyed_) return;
    // Set before the hooks, so that a delayed call requested from OnDisable or OnDestroy is
    // refused and the component cannot be enabled again.
    c->destroyed_ = true;
    DisableComponent(c);
    tasks_->StopOwnedBy(c);
    CancelInvokesOf(c);
    // Paired with OnCreate: a component that was never created is never destroyed either.
    if (c->created_) CallGameCode(c, "OnDestroy", [c] { c->OnDestroy(); });
    // From here on a Ref to it, its owned subscriptions and an Instance field read empty, even
    // before it is freed at the end of the destruction pass.
    c->life_.reset();
}

void App::DestroyNow(Object* object) {
    if (object->dead_) return;
    // Deactivation comes before the marking, so OnDisable runs across the whole tree before the
    // first OnDestroy.
    if (object->activeInHierarchy()) DeactivateTree(object, true);
    // Depth first: every object of the tree is marked before any hook can look at it.
    std::vector<Object*> tree;
    std::vector<Object*> stack{object};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (o->dead_) continue;
        o->dead_ = true;
        o->destroyRequested_ = true;
        tree.push_back(o);
        for (Object* k : o->transform().children()) stack.push_back(k);
    }
    for (Object* o : tree) {
        // By index: an OnDestroy may add a component to its own object.
        for (std::size_t i = 0; i < o->components_.size(); ++i) DestroyComponentNow(o->components_[i].get());
        tweens_->CancelAll(o);
        physics_->OnObjectDestroyed(*o);
    }
    // The parent may live on, so it must drop its pointer before the child is freed.
    if (Object* p = object->transform().parent()) std::erase(p->transform().children_, object);
    object->transform().parent_ = nullptr;
    // Slots are emptied, not erased, which keeps the positions of the other components;
    // RunDestruction closes the gaps when it frees the objects.
    for (Object* o : tree)
        for (auto& c : o->components_) std::replace(components_.begin(), components_.end(), c.get(), static_cast<Component*>(nullptr));
    deadCount_ += tree.size();
}

// With `everything` set, delays are ignored and every root not marked as kept goes too. The limit
// of 64 rounds stops hooks that keep destroying new objects from hanging the frame; what is left
// stays queued for the next pass.
void App::RunDestruction(bool everything) {
    // Hooks of destroyed objects may destroy more; repeat until nothing is due.
    for (int round = 0; round < 64; ++round) {
        std::vector<Ref<Component>> comps = std::move(pendingComponentDestroy_);
        pendingComponentDestroy_.clear();
        for (auto& ref : comps) {
            Component* c = ref.get();  // null once destroyed, also by its object's destruction
            if (!c) continue;
            Object& o = c->object();
            DestroyComponentNow(c);
            std::replace(components_.begin(), components_.end(), c, static_cast<Component*>(nullptr));
            std::erase_if(o.components_, [c](const std::unique_ptr<Component>& u) { return u.get() == c; });
            o.ForgetLookups();
        }
        std::vector<Object*> due;
        const double now = clocks_.time;
        for (auto& d : pendingDestroy_) {
            Object* o = d.object.get();
            if (o && (everything || d.due <= now + CLOCK_TOLERANCE)) due.push_back(o);
        }
        // Due entries leave the queue before DestroyNow runs, because its hooks may add new ones,
        // which the next round picks up.
        std::erase_if(pendingDestroy_, [&](const PendingDestroy& d) {
            Object* o = d.object.get();
            return !o || everything || d.due <= now + CLOCK_TOLERANCE;
        });
        if (everything)
            for (auto& o : objects_)
                if (!o->transform().parent() && !o->dead_ && !o->keepAcrossLoads_) due.push_back(o.get());
        if (due.empty() && pendingComponentDestroy_.empty()) break;
        // An object can be listed twice, or die with its parent earlier in this loop, hence the
        // second look at dead_. Memory is freed only after the rounds, so these raw pointers stay
        // valid.
        for (Object* o : due)
            if (!o->dead_) DestroyNow(o);
    }
    if (deadCount_ > 0) {
        std::erase_if(components_, [](Component* c) { return c == nullptr; });
        std::erase_if(pendingStarts_, [](const Ref<Component>& r) { return !r; });
        std::erase_if(objects_, [](const std::unique_ptr<Object>& o) { return o->dead_; });
        std::erase_if(pendingStarts_, [](const Ref<Component>& r) { return !r; });
        deadCount_ = 0;
    }
}

// ---- scenes ----

void App::RegisterScene(int buildIndex, std::string name, SceneBuilder builder) {
    // Index and name are both unique. Registering (1, "B") over (1, "A") and (2, "B") removes both
    // older entries.
    std::erase_if(scenes_, [&](const SceneEntry& e) { return e.buildIndex == buildIndex || e.name == name; });
    scenes_.push_back({buildIndex, std::move(name), std::move(builder)});
}

// Only notes the request; the next Frame performs it before anything else. A later request
// replaces an earlier one, and an unknown name leaves it untouched.
bool App::LoadScene(std::string_view name) {
    for (std::size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name) {
            pendingScene_ = static_cast<int>(i);
            return true;
        }
    Log::Error("there is no scene named \"" + std::string(name) + "\"; the current scene stays");
    return false;
}

bool App::LoadScene(int buildIndex) {
    for (std::size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].buildIndex == buildIndex) {
            pendingScene_ = static_cast<int>(i);
            return true;
        }
    Log::Error("there is no scene with build index " + std::to_string(buildIndex) + "; the current scene stays");
    return false;
}

// True means the request was accepted. The scene is already loaded on return only when the call
// came from outside a frame, a load and a build scope.
bool App::LoadSceneNow(std::string_view name) {
    if (tearingDown_) {
        Log::Error("no scene can load while the app shuts down: \"" + std::string(name) + "\" is not loaded");
        return false;
    }
    if (!LoadScene(name)) return false;
    // Inside a frame (a hook, a task, a delayed call, a UI or event handler) the caller and the
    // loops around it still use the objects a load frees, so the load waits for the frame's end.
    if (inFrame_ || loadingScene_ || buildDepth_ > 0) {
        loadAtFrameEnd_ = true;
        return true;
    }
    PerformSceneLoad();
    return true;
}

void App::PerformSceneLoad() {
    // A copy, since the builder may register scenes and so move the list. The request is cleared
    // before any hook runs, so a new one made during the load is kept for later.
    const SceneEntry entry = scenes_[static_cast<std::size_t>(pendingScene_)];
    pendingScene_ = -1;
    loadAtFrameEnd_ = false;
    loadingScene_ = true;
    for (auto& o : objects_)
        if (!o->transform().parent() && !o->keepAcrossLoads_ && !o->dead_) {
            o->destroyRequested_ = true;
            pendingDestroy_.push_back({Ref<Object>(o.get()), -1});
        }
    // The old scene is gone before the new one is built, so its OnDestroy hooks cannot touch new
    // objects. Kept roots survive, because they were not queued above.
    RunDestruction(false);
    activeScene_ = entry.name;
    clocks_.ambientFrameRate = 0;  // a scene that has only ambient motion says so itself
    {
        BuildScope scope(*this);
        if (entry.builder) CallGameCode(nullptr, ("the builder of scene " + entry.name).c_str(), [&] { entry.builder(*this); });
    }
    loadingScene_ = false;
    // By now the scope has closed: the listeners find components created and enabled, but their
    // Start still waits for the next RunStarts.
    sceneLoaded.Invoke(entry.name, entry.buildIndex);
}

// ---- the frame ----

void App::RunHook(const char* hook, void (Component::*method)()) {
    // The count is fixed up front, so components added by a hook wait for the next pass. Indexing
    // survives a vector that grows meanwhile, and empty slots are skipped.
    const std::size_t count = components_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = components_[i];
        if (c && c->started_ && c->enabled_ && c->enabledCalled_) CallGameCode(c, hook, [c, method] { (c->*method)(); });
    }
}

// A Start may create components whose own Start then runs in the next round, up to 16 rounds per
// call. One that is disabled when its turn comes leaves the queue and is queued again by
// EnableComponent.
void App::RunStarts() {
    for (int round = 0; round < 16 && !pendingStarts_.empty(); ++round) {
        auto starts = std::move(pendingStarts_);
        pendingStarts_.clear();
        for (auto& ref : starts) {
            Component* c = ref.get();
            if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
            c->started_ = true;
            CallGameCode(c, "Start", [c] { c->Start(); });
        }
    }
}

void App::DeliverAppEvents(const AppEvents& events) {
    if (events.quitRequested) quitRequested_ = true;
    if (events.pauseChange != 0 || events.focusChange != 0) {
        // Works on a snapshot and checks each component again before each call, as a handler may
        // disable or destroy others. Every pause call comes before the first focus call. Start is
        // not required, so these hooks can come before it.
        const std::vector<Ref<Component>> comps(components_.begin(), components_.end());
        for (auto& ref : comps) {
            Component* c = ref.get();
            if (!c || !c->isActiveAndEnabled()) continue;
            if (events.pauseChange != 0)
                CallGameCode(c, "OnApplicationPause", [&] { c->OnApplicationPause(events.pauseChange > 0); });
        }
        for (auto& ref : comps) {
            Component* c = ref.get();
            if (!c || !c->isActiveAndEnabled()) continue;
            if (events.focusChange != 0)
                CallGameCode(c, "OnApplicationFocus", [&] { c->OnApplicationFocus(events.focusChange > 0); });
        }
    }
}

// A negative rate means a single run. Due times follow game time, so calls slow down with
// timeScale and stand still at 0. A negative delay counts as 0.
CallHandle App::Invoke(Component* owner, std::function<void()> fn, float delay, float rate) {
    if (owner && owner->destroyed_) return {};  // from its own OnDestroy: it would never run
    const std::uint64_t id = nextCallId_++;
    calls_.push_back({id, owner, std::move(fn), clocks_.time + std::max(0.0f, delay), rate, false});
    return CallHandle{id};
}

// Only marks the entry, since RunDelayedCalls may be walking the list by index; it erases marked
// entries at its end.
void App::CancelInvoke(CallHandle handle) {
    for (auto& c : calls_)
        if (c.id == handle.id) c.cancelled = true;
}

void App::CancelInvokesOf(const Component* owner) {
    for (auto& c : calls_)
        if (c.owner == owner) c.cancelled = true;
}

// Calls added by a running call lie beyond the fixed count and wait for the next frame, even with
// no delay. A single call is marked cancelled before it runs, so it cannot run again.
void App::RunDelayedCalls() {
    const double now = clocks_.time;
    const std::size_t count = calls_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (calls_[i].cancelled || calls_[i].due > now + CLOCK_TOLERANCE) continue;
        if (calls_[i].rate < 0) {
            calls_[i].cancelled = true;
        } else {
            // A rate of 0 repeats every frame.
            calls_[i].due += std::max<double>(calls_[i].rate, 1e-9);
            // Missed repeats are dropped, not caught up. With due 1.0, rate 0.1 and now 1.3, the
            // step gives 1.1, which is already past, so the next run is at 1.4.
            if (calls_[i].due <= now) calls_[i].due = now + std::max<double>(calls_[i].rate, 1e-9);
        }
        auto fn = calls_[i].fn;  // the call may add calls and move the vector
        CallGameCode(calls_[i].owner, calls_[i].rate < 0 ? "a delayed call" : "a repeating call", fn);
    }
    std::erase_if(calls_, [](const PendingCall& c) { return c.cancelled; });
}

void App::Inject(InputEvent event) { injected_.push_back(std::move(event)); }

void App::RunInputPass() {
    AppEvents events;
    frameInput_.clear();
    backend_->Poll(frameInput_, events);
    // Swapped, not copied: both buffers keep their room, so a steady frame allocates nothing.
    if (!injected_.empty()) {
        if (frameInput_.empty()) {
            frameInput_.swap(injected_);
        } else {
            // Injected events follow the backend's own, so both take the same path through input
            // and UI.
            for (InputEvent& e : injected_) frameInput_.push_back(std::move(e));
        }
        injected_.clear();
    }
    // The input state is brought up to date before any handler runs, so pause and focus hooks and
    // the UI see this frame's input.
    input_.BeginFrame();
    for (const InputEvent& e : frameInput_) input_.Apply(e);
    DeliverAppEvents(events);
    ui_->ProcessInput(frameInput_, input_);
}

void App::Frame(double dt) {
    if (pendingScene_ >= 0) PerformSceneLoad();
    inFrame_ = true;
    auto& clock = clocks_;
    clock.frameCount += 1;
    clock.unscaledDeltaTime = dt;
    clock.unscaledTime += dt;
    // The cap applies to game time only. A stall of 2 s at timeScale 1 adds 2 to unscaledTime but
    // about 0.333 to time.
    clock.deltaTime = std::min(dt, MAX_DELTA) * clock.timeScale;
    clock.time += clock.deltaTime;

    RunInputPass();

    RunStarts();
    // Leftover time carries over. At 60 frames a second the first frame collects 0.0167 and takes
    // no step; the second reaches 0.0333, takes one and keeps 0.0133. At timeScale 0 nothing is
    // added, so physics rests.
    fixedAccumulator_ += clock.deltaTime;
    while (fixedAccumulator_ >= FIXED_STEP - CLOCK_TOLERANCE) {
        fixedAccumulator_ -= FIXED_STEP;
        RunHook("FixedUpdate", &Component::FixedUpdate);
        physics_->Step(static_cast<float>(FIXED_STEP));
    }
    // Fixed steps may have created components; starting them here lets them take part in this
    // frame's Update.
    RunStarts();
    RunHook("Update", &Component::Update);
    tasks_->RunFrame(clock.time, clock.unscaledTime, clock.frameCount);
    RunDelayedCalls();
    tweens_->Update(static_cast<float>(clock.deltaTime));
    RunHook("LateUpdate", &Component::LateUpdate);
    ui_->Layout();
    // Bodies are drawn between their last two steps, by how far the clock has run into the next.
    physics_->BeginDrawPoses(static_cast<float>(std::clamp(fixedAccumulator_ / FIXED_STEP, 0.0, 1.0)));
    backend_->Present(*this);
    physics_->EndDrawPoses();
    tasks_->RunEndOfFrame(clock.frameCount);
    // Runs after drawing, so an object destroyed during the frame is still drawn in it. inFrame_
    // is still set, so a LoadSceneNow from an OnDestroy waits for the check below.
    RunDestruction(false);
    inFrame_ = false;
    if (loadAtFrameEnd_ && pendingScene_ >= 0) PerformSceneLoad();
}

void App::Advance(double seconds) {
    // Rounded to the nearest whole frame, because a division that lands just under a whole number
    // would otherwise lose one.
    const auto frames = static_cast<long long>(std::llround(seconds / HEADLESS_STEP));
    AdvanceFrames(static_cast<int>(frames));
}

void App::AdvanceFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        // The wall clock moves before the frame, so code that reads it sees the time at which the
        // frame ends.
        if (WallClock::IsManual()) WallClock::Advance(HEADLESS_STEP);
        Frame(HEADLESS_STEP);
    }
}

// A limit of 0 or less means no limit. It is measured on the app's total game time, not from this
// call, so slowed time makes the run last longer. A quit request takes effect once the current
// frame is complete.
void App::Run(double maxSeconds) {
    while (!quitRequested_ && (maxSeconds <= 0 || clocks_.time + CLOCK_TOLERANCE < maxSeconds)) {
        const double dt = backend_->WaitForNextFrame();
        if (backend_->WallClockFollowsFrames() && WallClock::IsManual()) WallClock::Advance(dt);
        Frame(dt);
    }
}


} // namespace skewer
