/*
 * Animates a property of an object, or a plain float through a setter, from a start value to an
 * end value. The static starters add a record to the running app's system and return its id, and
 * the chained calls look the record up by that id to change it. Update advances the records in
 * order, and Apply writes the eased value, running game code on the way. Cancelling only sets a
 * flag; Update erases flagged records when its outermost pass ends, so indices hold during a pass.
 */
#include "engine/Tween.hpp"

#include <algorithm>

#include "engine/App.hpp"
#include "engine/GameCode.hpp"
#include "types/Log.hpp"

namespace skewer {

// Progress outside 0 to 1 is clamped first, so it holds the end values. The result itself may
// leave that range, as OutBack does.
float Evaluate(Ease ease, float t) {
    t = Clamp01(t);
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::OutBounce: {
            constexpr float n = 7.5625f, d = 2.75f;
            // Four parabolas of one steepness reach 1 where they meet. At t = 0.5 the second
            // applies: t becomes about -0.045 and the result is 0.016 + 0.75 = 0.766.
            if (t < 1 / d) return n * t * t;
            if (t < 2 / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
            if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
            t -= 2.625f / d;
            return n * t * t + 0.984375f;
        }
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::InOutSine:
            return -(std::cos(PI * t) - 1) / 2;
        case Ease::OutBack: {
            constexpr float c1 = 1.70158f, c3 = c1 + 1;
            const float u = t - 1;
            // Passes the goal before settling on it: t = 0.5 gives u = -0.5 and 1 - 0.338 + 0.425
            // = 1.088.
            return 1 + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

namespace {
// Null without a running app. The starters then return a handle with id 0, which matches no
// record, so chained calls do nothing.
TweenSystem* System() {
    App* app = App::current();
    return app ? &app->tweens() : nullptr;
}
} // namespace

// ---- Tween handle ----

Tween Tween::Scale(Object* target, Vec2 to, float duration) {
    TweenSystem* s = System();
    if (!s || !target) return {};
    // The target goes in twice: the reference tells whether the object still exists, and the raw
    // pointer is only compared, as a key. The start value stays empty until Update reads it.
    return Tween{s->Add({0, Ref<Object>(target), target, TweenSystem::Property::Scale, {}, to, {}, duration})};
}

Tween Tween::LocalMove(Object* target, Vec2 to, float duration) {
    TweenSystem* s = System();
    if (!s || !target) return {};
    return Tween{s->Add({0, Ref<Object>(target), target, TweenSystem::Property::LocalPosition, {}, to, {}, duration})};
}

Tween Tween::LocalMoveX(Object* target, float to, float duration) {
    TweenSystem* s = System();
    if (!s || !target) return {};
    return Tween{s->Add({0, Ref<Object>(target), target, TweenSystem::Property::LocalX, {}, {to, 0}, {}, duration})};
}

Tween Tween::LocalMoveY(Object* target, float to, float duration) {
    TweenSystem* s = System();
    if (!s || !target) return {};
    // The y goal travels in the x component, as every scalar does; Read and Apply map it back to
    // y.
    return Tween{s->Add({0, Ref<Object>(target), target, TweenSystem::Property::LocalY, {}, {to, 0}, {}, duration})};
}

Tween Tween::Rotate(Object* target, float toLocalAngle, float duration) {
    TweenSystem* s = System();
    if (!s || !target) return {};
    // Angles are interpolated as plain numbers, so 350 to 10 turns back through 180 rather than
    // going the short way.
    return Tween{s->Add({0, Ref<Object>(target), target, TweenSystem::Property::Angle, {}, {toLocalAngle, 0}, {}, duration})};
}

Tween Tween::Fade(Object* target, float toOpacity, float duration) {
    TweenSystem* s = System();
    if (!s || !target) return {};
    return Tween{s->Add({0, Ref<Object>(target), target, TweenSystem::Property::Opacity, {}, {toOpacity, 0}, {}, duration})};
}

Tween Tween::Value(Object* owner, float from, float to, float duration, std::function<void(float)> setter) {
    TweenSystem* s = System();
    if (!s || !owner) return {};
    TweenSystem::Record r{0, Ref<Object>(owner), owner, TweenSystem::Property::Value, {from, 0}, {to, 0}, std::move(setter), duration};
    r.begun = true;  // the start value is given
    return Tween{s->Add(std::move(r))};
}

void Tween::CancelAll(Object* target) {
    if (TweenSystem* s = System()) s->CancelAll(target);
}

int Tween::CountOf(const Object* target) {
    TweenSystem* s = System();
    return s ? s->CountOf(target) : 0;
}

// Looks the record up anew on each call, because the vector may have moved it since. When it is
// gone, the chain carries on without effect.
#define SKEWER_TWEEN_RECORD(stmt)                  \
    if (TweenSystem* s = System())                 \
        if (TweenSystem::Record* r = s->Find(id)) { \
            stmt;                                  \
        }                                          \
    return *this

Tween& Tween::SetEase(Ease ease) { SKEWER_TWEEN_RECORD(r->ease = ease); }
Tween& Tween::SetCurve(std::function<float(float)> curve) { SKEWER_TWEEN_RECORD(r->curve = std::move(curve)); }
Tween& Tween::SetLoops(int loops, LoopType type) {
    // Zero becomes one loop, since Update would treat 0 like a negative count and repeat forever.
    SKEWER_TWEEN_RECORD(r->loops = loops == 0 ? 1 : loops; r->loopType = type);
}
// Set on a tween that already runs, a delay pauses it where it is, without reading the start value
// again.
Tween& Tween::SetDelay(float seconds) { SKEWER_TWEEN_RECORD(r->delay = std::max(0.0f, seconds)); }
Tween& Tween::OnComplete(std::function<void()> fn) { SKEWER_TWEEN_RECORD(r->onComplete = std::move(fn)); }
#undef SKEWER_TWEEN_RECORD

void Tween::Cancel() {
    if (TweenSystem* s = System())
        if (TweenSystem::Record* r = s->Find(id)) r->cancelled = true;
}

// ---- system ----

TweenSystem::Record* TweenSystem::Find(std::uint64_t id) {
    // The pointer holds only until the next Add, which may reallocate the vector.
    for (auto& r : tweens_)
        if (r.id == id) return &r;
    return nullptr;
}

const TweenSystem::Record* TweenSystem::Find(std::uint64_t id) const {
    for (auto& r : tweens_)
        if (r.id == id) return &r;
    return nullptr;
}

std::uint64_t TweenSystem::Add(Record record) {
    record.id = nextId_++;
    tweens_.push_back(std::move(record));
    return tweens_.back().id;
}

void TweenSystem::CancelAll(const Object* target) {
    for (auto& r : tweens_)
        if (r.targetKey == target) r.cancelled = true;
}

int TweenSystem::CountOf(const Object* target) const {
    int n = 0;
    for (auto& r : tweens_) n += (r.targetKey == target && !r.cancelled) ? 1 : 0;
    return n;
}

std::size_t TweenSystem::Count() const {
    std::size_t n = 0;
    for (auto& r : tweens_) n += r.cancelled ? 0 : 1;
    return n;
}

Vec2 TweenSystem::Read(const Record& r) {
    Object* o = r.target.get();
    switch (r.property) {
        case Property::Scale: return o->transform().localScale;
        case Property::LocalPosition: return o->transform().localPosition;
        case Property::LocalX: return {o->transform().localPosition.x, 0};
        case Property::LocalY: return {o->transform().localPosition.y, 0};
        case Property::Angle: return {o->transform().localAngle, 0};
        case Property::Opacity: return {o->opacity, 0};
        case Property::Value: return r.from;
    }
    return {};
}

// Game code (a custom curve, a setter) may start tweens and so move the records: the record is
// found again by its index after each call, and the callable is held outside the record while it
// runs. Records are only erased outside the pass, so the index stays valid.
void TweenSystem::Apply(std::size_t index, float t) {
    float k = 0;
    if (tweens_[index].curve) {
        auto curve = std::move(tweens_[index].curve);
        CallGameCode(nullptr, "a tween's curve", [&] { k = curve(t); });
        if (!tweens_[index].curve) tweens_[index].curve = std::move(curve);  // unless it set a new one
    } else {
        k = Evaluate(tweens_[index].ease, t);
    }
    Record& r = tweens_[index];
    // The curve may have destroyed the target or cancelled this tween, so both are checked again
    // before writing.
    Object* o = r.target.get();
    if (!o || r.cancelled) return;
    const Vec2 v{Lerp(r.from.x, r.to.x, k), Lerp(r.from.y, r.to.y, k)};
    switch (r.property) {
        case Property::Scale: o->transform().localScale = v; break;
        case Property::LocalPosition: o->transform().localPosition = v; break;
        case Property::LocalX: o->transform().localPosition.x = v.x; break;
        case Property::LocalY: o->transform().localPosition.y = v.x; break;
        case Property::Angle: o->transform().localAngle = v.x; break;
        case Property::Opacity: o->opacity = v.x; break;
        case Property::Value:
            if (r.setter) {
                auto setter = std::move(r.setter);
                CallGameCode(nullptr, "a tween's value setter", [&] { setter(v.x); });
                if (!tweens_[index].setter) tweens_[index].setter = std::move(setter);
            }
            break;
    }
}

void TweenSystem::Update(float dt) {
    // Game code called below may run Update again; the depth keeps that inner pass from erasing
    // records the outer one still indexes.
    ++depth_;
    // Tweens added during the pass wait for the next one.
    const std::size_t count = tweens_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Record* r = &tweens_[i];
        if (r->cancelled) continue;
        if (!r->target) {
            r->cancelled = true;
            continue;
        }
        float step = dt;
        if (r->delay > 0) {
            // Time left over from the delay goes to the animation: a delay of 0.1 in a step of
            // 0.25 leaves 0.15.
            const float used = std::min(r->delay, step);
            r->delay -= used;
            step -= used;
            if (r->delay > 0) continue;
        }
        if (!r->begun) {
            r->begun = true;
            r->from = Read(*r);
        }
        r->elapsed += step;
        bool finished = false;
        // Whole loops may pass in one step when the duration is shorter than a frame.
        while (r->duration <= 0 || r->elapsed >= r->duration) {
            r->elapsed = r->duration > 0 ? r->elapsed - r->duration : 0;
            r->loopsDone += 1;
            const bool last = r->loops > 0 && r->loopsDone >= r->loops;
            if (last) {
                // Ping-pong loops swap their ends, so the end of the last loop is always `to`.
                Apply(i, 1.0f);
                finished = true;
                break;
            }
            if (r->loopType == LoopType::PingPong) std::swap(r->from, r->to);
            // Without this, an endless tween of no duration would never leave the inner loop; it
            // makes one loop per Update.
            if (r->duration <= 0) break;
        }
        r = &tweens_[i];
        if (finished) {
            if (r->cancelled) continue;  // cancelled by its own setter: it does not complete
            // Flagged before the completion runs, so a count taken inside it no longer includes
            // this tween.
            r->cancelled = true;
            auto done = std::move(r->onComplete);
            if (done) CallGameCode(nullptr, "a tween's completion", done);
            continue;
        }
        Apply(i, r->duration > 0 ? r->elapsed / r->duration : 1.0f);
    }
    --depth_;
    if (depth_ == 0) std::erase_if(tweens_, [](const Record& r) { return r.cancelled; });
}

} // namespace skewer
