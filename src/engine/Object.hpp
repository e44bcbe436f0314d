#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Event.hpp"
#include "types/Math.hpp"
#include "engine/Tasks.hpp"

namespace skewer {

class App;
class Object;
class Component;
class Collider;
struct Contact;

// Alive while its owner lives; weak references watch it.
using LifeToken = std::shared_ptr<const bool>;

// A weak handle to an object or a component. It reads as null once the target is destroyed, so
// "present" means set and not destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Set(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) {
        Set(other.get());
    }

    T* get() const { return life_.expired() ? nullptr : ptr_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }

private:
    void Set(T* target) {
        ptr_ = target;
        if (target) life_ = target->lifeToken();
    }
    T* ptr_ = nullptr;
    std::weak_ptr<const bool> life_;
};

// Local pose relative to the parent, and the parent/children links. Angles are in degrees,
// counter-clockwise about the screen axis.
class Transform {
public:
    explicit Transform(Object& owner) : owner_(owner) {}

    Vec2 localPosition{0, 0};
    float localAngle = 0;
    Vec2 localScale{1, 1};

    Object& object() const { return owner_; }
    Object* parent() const { return parent_; }
    const std::vector<Object*>& children() const { return children_; }
    Object* GetChild(int index) const;
    int childCount() const { return static_cast<int>(children_.size()); }

    Vec2 position() const;
    void SetPosition(Vec2 world);
    float angle() const;
    void SetAngle(float worldDegrees);
    // The world scale as the product of the chain (exact without skew, which the game never has).
    Vec2 lossyScale() const;

    Vec2 TransformPoint(Vec2 local) const;
    Vec2 InverseTransformPoint(Vec2 world) const;

    // Re-parenting keeps the world pose unless told otherwise. A null parent makes a root.
    void SetParent(Object* newParent, bool keepWorldPose = true);
    void SetSiblingIndex(int index);

private:
    friend class App;
    Object& owner_;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
};

class Object {
public:
    std::string name;
    std::string tag;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    App& app() const { return app_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    // Multiplies down the hierarchy into everything drawn under this object (sprites, UI, text).
    float opacity = 1;
    float worldOpacity() const;

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        Attach(std::move(owned));
        return raw;
    }
    // The first component of type T. The answer (also "none") is remembered until a component is
    // added or removed, so the frame loop's repeated lookups compare a few pointers.
    template <class T>
    T* GetComponent() const {
        const void* kind = &lookupKind<T>;
        for (const Lookup& l : lookups_)
            if (l.kind == kind) return static_cast<T*>(const_cast<void*>(l.found));
        T* found = nullptr;
        for (auto& c : components_)
            if ((found = dynamic_cast<T*>(c.get()))) break;
        lookups_.push_back({kind, found});
        return found;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy())
            if (T* t = GetComponent<T>()) return t;
        for (Object* child : transform_.children())
            if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Object* o = this; o; o = o->transform_.parent())
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Finds a descendant by name; a path "a/b" walks the children level by level.
    Object* FindChild(const std::string& path) const;

    bool destroyRequested() const { return destroyRequested_; }
    const LifeToken& lifeToken() const { return life_; }

    Object(App& app, std::string objectName);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

private:
    friend class App;
    friend class Transform;
    void Attach(std::unique_ptr<Component> component);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Object* child : transform_.children()) child->CollectInChildren<T>(out, includeInactive);
    }

    template <class T>
    static constexpr char lookupKind = 0;  // one address per component type
    struct Lookup {
        const void* kind;
        const void* found;
    };
    void ForgetLookups() const { lookups_.clear(); }

    App& app_;
    Transform transform_{*this};
    std::vector<std::unique_ptr<Component>> components_;
    mutable std::vector<Lookup> lookups_;
    LifeToken life_ = std::make_shared<const bool>(true);
    bool activeSelf_ = true;
    bool destroyRequested_ = false;
    bool keepAcrossLoads_ = false;
    bool dead_ = false;  // destroyed; freed at the end of the destruction pass
};

// Handles of delayed and repeating calls.
struct CallHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

// Behaviour attached to an object. Hooks run in this order: OnCreate (when added to an active
// object, or at its first activation), OnEnable, Start (once, before its first fixed step or
// update), then per frame FixedUpdate, Update, LateUpdate; OnDisable when hidden, OnDestroy last.
class Component {
public:
    virtual ~Component();

    Object& object() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    App& app() const { return object_->app(); }
    const LifeToken& lifeToken() const { return life_; }

    // A disabled component gets no per-frame hooks; its tasks keep their own rules.
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }

    // Starts a timed task owned by this component: it runs at once up to its first suspension and
    // ends when the object is hidden or destroyed, or when stopped.
    TaskHandle StartTask(Task task);
    void StopTask(TaskHandle handle);

    // Calls `fn` after `delay` seconds of game time; repeating calls then recur every `rate`.
    // Pending calls end with the component's destruction, not with hiding.
    CallHandle Invoke(std::function<void()> fn, float delay);
    CallHandle InvokeRepeating(std::function<void()> fn, float delay, float rate);
    void CancelInvoke(CallHandle handle);
    void CancelInvoke();

    // Subscribes to an event for as long as this component lives: the subscription ends with the
    // component, and a call that would reach it after its destruction is dropped.
    template <class... A, class F>
    typename Event<A...>::Subscription Subscribe(Event<A...>& event, F&& handler) {
        return event.AddOwned(life_, std::forward<F>(handler));
    }

protected:
    Component() = default;

    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnContactBegin(const Contact&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnApplicationPause(bool) {}
    virtual void OnApplicationFocus(bool) {}

private:
    // Engine components that keep a registry in the app (cameras, renderers) join it here, once
    // they are on their object.
    virtual void OnAttached() {}
    friend class App;
    friend class Object;
    friend class PhysicsWorld;
    Object* object_ = nullptr;
    LifeToken life_ = std::make_shared<const bool>(true);
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;
    bool destroyed_ = false;  // OnDestroy has run (or never will): its life token is gone
};

} // namespace skewer
