#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Backend.hpp"
#include "engine/Event.hpp"
#include "engine/Object.hpp"
#include "engine/Tasks.hpp"
#include "engine/TimeState.hpp"

namespace skewer {

class Camera;
class PhysicsWorld;
class Renderer;
class TweenSystem;
class UiSystem;

// A template builds an object tree and returns its root.
using Template = std::function<Object*(App&)>;
// A scene builder creates the scene's objects in the freshly cleared app.
using SceneBuilder = std::function<void(App&)>;

// The world's cameras and renderers, which join when they are attached to an object.
struct RenderRegistry {
    std::vector<Camera*> cameras;      // creation order
    std::vector<Renderer*> renderers;  // any order: the draw list sorts them
    std::uint64_t nextSequence = 1;    // renderers' creation order
    std::vector<const Renderer*> shown;  // the draw list's scratch, kept so frames do not allocate
};

// The engine: objects and their components, the frame loop, scenes, and the subsystems that run
// inside a frame. One app exists at a time; tearing it down resets every registered static.
//
// Per frame: pending scene load, input, starts, fixed steps (FixedUpdate, physics, contacts),
// starts, Update, timed tasks and delayed calls, tweens, LateUpdate, draw, end-of-frame tasks,
// deferred destruction.
class App {
public:
    explicit App(std::unique_ptr<Backend> backend);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The app being run; null when there is none.
    static App* current();

    // Objects. New objects are roots unless a parent is given.
    Object* CreateObject(std::string name, Object* parent = nullptr);
    // Builds the template and places its root at a world position and angle, under `parent`.
    Object* Instantiate(const Template& tmpl, Vec2 position, float angle, Object* parent = nullptr);
    // Deferred to the end of the frame (after `delay` seconds of game time); takes the children.
    void Destroy(Object* object, float delay = 0);
    void Destroy(Component* component);
    void KeepAcrossLoads(Object* object);
    Object* Find(std::string_view name) const;  // an active object by name
    Object* FindWithTag(std::string_view tag) const;
    std::vector<Object*> FindAllWithTag(std::string_view tag) const;
    template <class T>
    T* FindComponent() const {
        for (auto& o : objects_)
            if (o->activeInHierarchy() && !o->destroyRequested_)
                if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Object>>& objects() const { return objects_; }

    // Components attached while a scope is open are created (OnCreate, OnEnable) when the outermost
    // scope closes, so that a scene or template can wire them first. Scene builders and
    // Instantiate run inside one.
    class BuildScope {
    public:
        explicit BuildScope(App& app);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        App& app_;
    };

    // Tasks not owned by any component (static managers).
    TaskHandle StartTask(Task task);
    TaskScheduler& tasks() { return *tasks_; }

    // Scenes, by name and build index.
    void RegisterScene(int buildIndex, std::string name, SceneBuilder builder);
    // Loads at the start of the next frame; an unknown scene is logged and nothing changes.
    bool LoadScene(std::string_view name);
    bool LoadScene(int buildIndex);
    // Loads at once outside a frame (start-up and tests). Called from inside a frame (a hook, a
    // task, a delayed call, a UI or event handler) it loads at the end of that frame instead, so
    // that nothing the running code still uses is freed under it.
    bool LoadSceneNow(std::string_view name);
    const std::string& activeSceneName() const { return activeScene_; }
    // (scene name, build index) after a scene has been built.
    Event<const std::string&, int> sceneLoaded;

    // Runs one frame of `dt` seconds of real time.
    void Frame(double dt);
    // Runs frames of 1/60 s until `seconds` have passed (the manual clock of the tests and the
    // headless mode).
    void Advance(double seconds);
    void AdvanceFrames(int frames);
    static constexpr double HEADLESS_STEP = 1.0 / 60.0;
    // The program's frame loop: frames paced by the backend (the window's display, or at once
    // with the headless 1/60 s clock) until quit is requested or, with a limit above 0,
    // `maxSeconds` of game time have passed.
    void Run(double maxSeconds = 0);
    bool quitRequested() const { return quitRequested_; }
    void RequestQuit() { quitRequested_ = true; }

    Backend& backend() { return *backend_; }
    PhysicsWorld& physics() { return *physics_; }
    TweenSystem& tweens() { return *tweens_; }
    UiSystem& ui() { return *ui_; }
    RenderRegistry& renderRegistry() { return render_; }
    // The clocks behind Time; every app starts its own at zero.
    detail::TimeState& clocks() { return clocks_; }
    const InputState& input() const { return input_; }
    // Queues a player's input for the next frame's input pass, where it follows the backend's own
    // input down the same path (the frame's input state, then the UI), in the window as headless.
    // Everything queued before a frame arrives in that frame, in order: a down and an up queued
    // together are a tap within one frame.
    void Inject(InputEvent event);

    // Delayed and repeating calls of components.
    CallHandle Invoke(Component* owner, std::function<void()> fn, float delay, float rate);
    void CancelInvoke(CallHandle handle);
    void CancelInvokesOf(const Component* owner);

private:
    friend class Object;
    friend class Component;
    friend class Transform;

    void Register(Object* object);
    void OnComponentAttached(Component* component);
    void Activate(Object* object);    // OnCreate/OnEnable down the tree
    void Deactivate(Object* object);  // OnDisable down the tree, tasks end
    void ActivateTree(Object* object, bool root);
    void DeactivateTree(Object* object, bool root);
    void CreateComponent(Component* c);
    void EnableComponent(Component* c);
    void DisableComponent(Component* c);
    void RunStarts();
    void RunFixedStep();
    void RunDelayedCalls();
    void RunDestruction(bool everything);
    void DestroyNow(Object* object);
    void PerformSceneLoad();
    void DeliverAppEvents(const AppEvents& events);
    void DestroyComponentNow(Component* c);  // OnDisable, OnDestroy once, and its life ends
    // Calls a per-frame hook on every started, enabled component, through the game-code boundary.
    void RunHook(const char* hook, void (Component::*method)());
    void RunInputPass();

    detail::TimeState clocks_;
    RenderRegistry render_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<TaskScheduler> tasks_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<TweenSystem> tweens_;
    std::unique_ptr<UiSystem> ui_;

    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<Component*> components_;  // in attach order; the per-frame hooks walk this
    std::vector<Ref<Component>> pendingStarts_;
    std::vector<Ref<Component>> pendingCreates_;
    std::vector<Ref<Component>> pendingComponentDestroy_;
    int buildDepth_ = 0;
    std::size_t deadCount_ = 0;
    struct PendingDestroy {
        Ref<Object> object;
        double due;
    };
    std::vector<PendingDestroy> pendingDestroy_;
    struct PendingCall {
        std::uint64_t id;
        const Component* owner;
        std::function<void()> fn;
        double due;
        float rate;  // < 0: once
        bool cancelled;
    };
    std::vector<PendingCall> calls_;
    std::uint64_t nextCallId_ = 1;

    struct SceneEntry {
        int buildIndex;
        std::string name;
        SceneBuilder builder;
    };
    std::vector<SceneEntry> scenes_;
    std::string activeScene_;
    int pendingScene_ = -1;
    bool quitRequested_ = false;
    bool tearingDown_ = false;
    bool inFrame_ = false;
    bool loadingScene_ = false;
    bool loadAtFrameEnd_ = false;
    double fixedAccumulator_ = 0;
    InputState input_;
    std::vector<InputEvent> frameInput_;  // this frame's events, the backend's then the injected
    std::vector<InputEvent> injected_;
};

} // namespace skewer
