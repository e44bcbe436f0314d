#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "types/Math.hpp"
#include "engine/Object.hpp"

namespace skewer {

enum class Ease { Linear, OutBounce, InQuad, OutQuad, InOutQuad, InOutSine, OutBack };
enum class LoopType { Restart, PingPong };

float Evaluate(Ease ease, float t);

// A handle to a running animation of an object's scale, local position, angle or opacity.
// Configure it right after creating it:
//   Tween::Scale(obj, {1.2f, 1.2f}, 0.3f).SetLoops(2, LoopType::PingPong).OnComplete([] { ... });
// The start value is read when the animation begins (after its delay).
class Tween {
public:
    static Tween Scale(Object* target, Vec2 to, float duration);
    static Tween LocalMove(Object* target, Vec2 to, float duration);
    static Tween LocalMoveX(Object* target, float to, float duration);
    static Tween LocalMoveY(Object* target, float to, float duration);
    static Tween Rotate(Object* target, float toLocalAngle, float duration);
    static Tween Fade(Object* target, float toOpacity, float duration);
    // Any float, through a setter; ends with `owner` like the others.
    static Tween Value(Object* owner, float from, float to, float duration, std::function<void(float)> setter);

    // Cancels every animation of the object; their completions do not run.
    static void CancelAll(Object* target);
    static int CountOf(const Object* target);

    Tween& SetEase(Ease ease);
    Tween& SetCurve(std::function<float(float)> curve);  // a custom 0-to-1 curve
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: forever
    Tween& SetDelay(float seconds);
    Tween& OnComplete(std::function<void()> fn);
    void Cancel();

    std::uint64_t id = 0;
};

class TweenSystem {
public:
    TweenSystem() = default;
    void Update(float dt);  // seconds of game time
    void CancelAll(const Object* target);
    int CountOf(const Object* target) const;
    void Clear() { tweens_.clear(); }
    std::size_t Count() const;

private:
    friend class Tween;
    enum class Property { Scale, LocalPosition, LocalX, LocalY, Angle, Opacity, Value };
    struct Record {
        std::uint64_t id;
        Ref<Object> target;
        const Object* targetKey;
        Property property;
        Vec2 from, to;
        std::function<void(float)> setter;
        float duration;
        float delay = 0;
        float elapsed = 0;
        Ease ease = Ease::Linear;
        std::function<float(float)> curve;
        int loops = 1;
        int loopsDone = 0;
        LoopType loopType = LoopType::Restart;
        bool begun = false;
        bool cancelled = false;
        std::function<void()> onComplete;
    };
    Record* Find(std::uint64_t id);
    const Record* Find(std::uint64_t id) const;
    std::uint64_t Add(Record record);
    static Vec2 Read(const Record& r);
    void Apply(std::size_t index, float t);  // calls game code: re-fetch records after it

    std::vector<Record> tweens_;
    std::uint64_t nextId_ = 1;
    int depth_ = 0;
};

} // namespace skewer
