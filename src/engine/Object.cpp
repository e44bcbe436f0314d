/*
 * Computes world poses and visibility on demand by walking the parent links to the root, so a
 * change to an ancestor shows in the next read. SetParent and SetActive compare activeInHierarchy
 * before and after their change and call the app's Activate or Deactivate only when the answer
 * flips. An object owns its components, while their tasks and delayed calls go to the app, marked
 * with the component they belong to.
 */
#include "engine/Object.hpp"

#include <algorithm>
#include <sstream>

#include "engine/App.hpp"
#include "types/Log.hpp"

namespace skewer {

// ---- Transform ----

Object* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

Vec2 Transform::lossyScale() const {
    Vec2 s = localScale;
    for (Object* p = parent_; p; p = p->transform().parent_) s = s.Scaled(p->transform().localScale);
    return s;
}

float Transform::angle() const {
    float a = localAngle;
    for (Object* p = parent_; p; p = p->transform().parent_) a += p->transform().localAngle;
    return a;
}

Vec2 Transform::position() const {
    if (!parent_) return localPosition;
    return parent_->transform().TransformPoint(localPosition);
}

Vec2 Transform::TransformPoint(Vec2 local) const {
    // Scale, then rotation, then offset; InverseTransformPoint relies on this order. With scale
    // (2, 2), angle 90 and position (5, 0), local (1, 0) becomes (2, 0), then (0, 2), then (5, 2).
    Vec2 p = local.Scaled(localScale).Rotated(localAngle) + localPosition;
    for (Object* o = parent_; o; o = o->transform().parent_) {
        const Transform& t = o->transform();
        p = p.Scaled(t.localScale).Rotated(t.localAngle) + t.localPosition;
    }
    return p;
}

// Undoes TransformPoint in reverse: the recursion strips the outermost ancestor first, then each
// level removes position, rotation and scale in turn. An axis with zero scale has no inverse and
// yields 0.
Vec2 Transform::InverseTransformPoint(Vec2 world) const {
    Vec2 p = parent_ ? parent_->transform().InverseTransformPoint(world) : world;
    p = (p - localPosition).Rotated(-localAngle);
    return {localScale.x != 0 ? p.x / localScale.x : 0, localScale.y != 0 ? p.y / localScale.y : 0};
}

void Transform::SetPosition(Vec2 world) {
    localPosition = parent_ ? parent_->transform().InverseTransformPoint(world) : world;
}

void Transform::SetAngle(float worldDegrees) {
    localAngle = worldDegrees - (parent_ ? parent_->transform().angle() : 0.0f);
}

void Transform::SetParent(Object* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    // Starts at newParent itself, so an object cannot become its own parent either. A cycle would
    // make the walks up the parents endless, hence the check before any link changes.
    for (Object* p = newParent; p; p = p->transform().parent_)
        if (p == &owner_) {
            Log::Error("an object cannot become a child of its own descendant: " + owner_.name);
            return;
        }
    const bool wasActive = owner_.activeInHierarchy();
    const Vec2 worldPos = position();
    const float worldAngle = angle();
    const Vec2 worldScale = lossyScale();
    if (parent_) std::erase(parent_->transform().children_, &owner_);
    parent_ = newParent;
    if (parent_) parent_->transform().children_.push_back(&owner_);
    if (keepWorldPose) {
        SetPosition(worldPos);
        SetAngle(worldAngle);
        // World scale 6 under a parent scale of 2 gives local 3. A zero parent axis cannot be
        // divided out, so the world value is stored as it is.
        const Vec2 ps = parent_ ? parent_->transform().lossyScale() : Vec2{1, 1};
        localScale = {ps.x != 0 ? worldScale.x / ps.x : worldScale.x, ps.y != 0 ? worldScale.y / ps.y : worldScale.y};
    }
    // Moving under an inactive parent hides the object, and the other way round.
    const bool nowActive = owner_.activeInHierarchy();
    if (wasActive && !nowActive) owner_.app().Deactivate(&owner_);
    if (!wasActive && nowActive) owner_.app().Activate(&owner_);
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& siblings = parent_->transform().children_;
    // Removing first makes the index count the remaining siblings: moving A to 2 in [A, B, C]
    // gives [B, C, A]. Out-of-range values clamp to the first or last place.
    std::erase(siblings, &owner_);
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, &owner_);
}

// ---- Object ----

Object::Object(App& app, std::string objectName) : name(std::move(objectName)), app_(app) {}

Object::~Object() = default;

bool Object::activeInHierarchy() const {
    for (const Object* o = this; o; o = o->transform_.parent())
        if (!o->activeSelf_) return false;
    return true;
}

float Object::worldOpacity() const {
    float a = 1;
    for (const Object* o = this; o; o = o->transform_.parent()) a *= o->opacity;
    return a;
}

void Object::SetActive(bool active) {
    if (active == activeSelf_) return;
    const bool wasActive = activeInHierarchy();
    activeSelf_ = active;
    const bool nowActive = activeInHierarchy();
    if (wasActive && !nowActive) app_.Deactivate(this);
    if (!wasActive && nowActive) app_.Activate(this);
}

void Object::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->object_ = this;
    components_.push_back(std::move(component));
    // A remembered "none" for this type would hide the new component, also from lookups made in
    // OnAttached.
    ForgetLookups();
    raw->OnAttached();
    app_.OnComponentAttached(raw);
}

// Each part takes the first match among the direct children, then depth-first below them, without
// backtracking: if the first "a" has no "b" under it, "a/b" gives null even when another "a" has
// one. An empty path returns this object.
Object* Object::FindChild(const std::string& path) const {
    std::stringstream parts(path);
    std::string part;
    const Object* at = this;
    while (std::getline(parts, part, '/')) {
        const Object* next = nullptr;
        for (Object* child : at->transform_.children())
            if (child->name == part) {
                next = child;
                break;
            }
        if (!next) {
            // Not a direct child: search deeper, so that a unique name is enough.
            for (Object* child : at->transform_.children())
                if ((next = child->FindChild(part))) break;
        }
        if (!next) return nullptr;
        at = next;
    }
    return const_cast<Object*>(at);
}

// ---- Component ----

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // The flag is kept even while hidden or unattached; the app is told only when the object is
    // active.
    if (!object_ || !object_->activeInHierarchy()) return;
    if (enabled)
        app().EnableComponent(this);
    else
        app().DisableComponent(this);
}

TaskHandle Component::StartTask(Task task) {
    if (!object_ || !object_->activeInHierarchy() || object_->destroyRequested() || destroyed_) {
        Log::Error("a task cannot start on the hidden or destroyed object " + (object_ ? object_->name : std::string("?")));
        // The refused task is destroyed before any of its body has run, because a task is created
        // suspended.
        return {};
    }
    return app().tasks().Start(std::move(task), this);
}

void Component::StopTask(TaskHandle handle) { app().tasks().Stop(handle); }

CallHandle Component::Invoke(std::function<void()> fn, float delay) { return app().Invoke(this, std::move(fn), delay, -1); }

CallHandle Component::InvokeRepeating(std::function<void()> fn, float delay, float rate) {
    return app().Invoke(this, std::move(fn), delay, rate);
}

void Component::CancelInvoke(CallHandle handle) { app().CancelInvoke(handle); }

void Component::CancelInvoke() { app().CancelInvokesOf(this); }

} // namespace skewer
