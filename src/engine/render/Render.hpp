#pragma once
// The world's pictures: the orthographic camera, sprite renderers and particle effects, and the
// step that turns them into screen-space draw commands for a backend. The headless backend draws
// nothing, but everything here (bounds, camera mapping, particles, the draw list) works headless.
#include <cstdint>
#include <vector>

#include "engine/render/DrawList.hpp"
#include "types/Math.hpp"
#include "engine/Object.hpp"

namespace skewer {

class App;

// A world-space box: centre and full size, axis-aligned.
struct Bounds {
    Vec2 center{0, 0};
    Vec2 size{0, 0};
    Vec2 extents() const { return size * 0.5f; }
    Vec2 min() const { return center - extents(); }
    Vec2 max() const { return center + extents(); }
    bool Contains(Vec2 p) const {
        const Vec2 lo = min(), hi = max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
    }
};

// The world-to-screen mapping of one frame: the camera's centre and zoom and the screen in pixels.
struct ScreenMapping {
    Vec2 cameraPosition{0, 0};
    float pixelsPerUnit = 1;  // screen pixels per world unit
    float screenWidth = 0;
    float screenHeight = 0;
    // To draw-command pixels: origin top-left, y down.
    Vec2 ToDrawPixels(Vec2 world) const {
        return {(world.x - cameraPosition.x) * pixelsPerUnit + screenWidth * 0.5f,
                screenHeight * 0.5f - (world.y - cameraPosition.y) * pixelsPerUnit};
    }
    // False when a box of this centre and radius (draw pixels) lies wholly off the screen.
    bool Visible(Vec2 center, float radius) const {
        return center.x + radius >= 0 && center.x - radius <= screenWidth && center.y + radius >= 0 &&
               center.y - radius <= screenHeight;
    }
};

// An orthographic camera looking down the screen axis at its object's position. It shows
// 2 × orthographicSize world units from the bottom of the screen to the top; the width follows the
// screen's aspect. The camera's angle and scale are not used.
class Camera : public Component {
public:
    Camera();
    ~Camera() override;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    float orthographicSize = 5;  // half the visible world height
    Color backgroundColor = Color::Black();
    // Width / height of the stage: the largest rectangle of this shape centred in the screen, in
    // which the camera shows its 2 x orthographicSize units top to bottom. The world still draws
    // outside it, so the bars of a window of another shape show the scene's backdrop. 0: the
    // stage is the whole screen.
    float stageAspect = 0;

    // The first active and enabled camera of the running app, in creation order; null if none.
    static Camera* main();

    // Screen points are in pixels with the origin at the bottom-left, like Input::pointerPosition.
    Vec2 WorldToScreenPoint(Vec2 world) const;
    Vec2 ScreenToWorldPoint(Vec2 screen) const;

    // The stage's size in pixels, and its corners (origin bottom-left).
    int pixelWidth() const;
    int pixelHeight() const;
    Vec2 stageMin() const;
    Vec2 stageMax() const;
    float aspect() const;  // width / height of the stage
    float worldHeight() const { return 2 * orthographicSize; }
    float worldWidth() const;

    ScreenMapping Mapping() const;

private:
    void OnAttached() override;
    App* registeredWith_ = nullptr;
};

// Something drawn in the world, ordered by sortingOrder (higher in front) and then by creation.
class Renderer : public Component {
public:
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    int sortingOrder = 0;
    std::uint64_t creationOrder() const { return sequence_; }

    // Appends this renderer's draw commands in screen pixels; called only while it is shown.
    virtual void AppendDrawCommands(const ScreenMapping& mapping, DrawList& out) const = 0;

protected:
    Renderer();

private:
    void OnAttached() override;
    std::uint64_t sequence_ = 0;
    std::size_t slot_ = 0;  // index in the app's registry of live renderers
    App* registeredWith_ = nullptr;
    friend void BuildWorldDrawList(App& app, DrawList& out);
};

// A sprite at its object's pose. Its picture is pixel size / pixelsPerUnit world units large
// (100 pixels per unit), times the transform's lossy scale, turned by the transform's angle, and
// placed so that the sprite's pivot sits at the object's position. Hiding it is SetEnabled(false).
class SpriteRenderer : public Renderer {
public:
    SpriteRef sprite;
    Color color = Color::White();  // tint; the object's worldOpacity() multiplies into alpha
    bool flipX = false;             // mirrored about the pivot

    // The world box around the turned picture; size zero without a sprite.
    Bounds bounds() const;

    void AppendDrawCommands(const ScreenMapping& mapping, DrawList& out) const override;
};

// A min..max range of a particle's start value, drawn uniformly.
struct FloatRange {
    float min = 0;
    float max = 0;
};

// A burst of short-lived pictures (sparks, wood chips, juice). Particles live in the world once
// emitted: moving the effect later does not drag them. The transform's lossy scale scales the
// whole effect (emission radius, sizes, speeds and gravity), so a scaled effect is a scaled copy.
// Simulated in LateUpdate with Time::deltaTime, so time scale 0 freezes it.
class ParticleSystem : public Renderer {
public:
    int burstCount = 10;           // particles emitted at once by Play()
    float emissionRate = 0;        // further particles per second while `duration` runs
    float duration = 0;            // seconds of emission after the burst
    float lifetime = 1;            // seconds each particle lives
    FloatRange startSpeed{1, 2};   // world units per second
    FloatRange startSize{0.1f, 0.1f};  // world units, the sprite's (or square's) width
    FloatRange startRotation{0, 0};    // degrees
    FloatRange angularVelocity{0, 0};  // degrees per second
    float gravityModifier = 0;     // multiples of the world's gravity (9.81 units/s² downward)
    float emissionAngle = 90;      // centre of the emission cone, degrees from the local x axis
    float angleSpread = 360;       // full width of the cone, degrees
    float shapeRadius = 0;         // particles start up to this far out along their direction
    Color startColor = Color::White();
    bool colorOverLifetime = false;  // lerp from startColor to endColor over the lifetime
    Color endColor = Color::White();
    bool fadeOverLifetime = true;  // alpha falls to 0 at the end of the lifetime
    float endSizeScale = 1;        // size multiplier reached at the end of the lifetime
    SpriteRef sprite;              // null: a solid square of the particle's colour
    int maxParticles = 1000;
    bool playOnAwake = true;            // plays at start unless Play() was already called
    bool destroyWhenFinished = true;    // destroys its object once every particle has died
    std::uint32_t randomSeed = 0;       // 0: a different sequence per effect

    // Starts over: drops live particles, emits the burst and begins the timed emission.
    void Play();
    // Ends the emission; live particles play out.
    void Stop();
    void Clear();
    bool isPlaying() const { return playing_; }
    bool isEmitting() const;
    int particleCount() const { return static_cast<int>(particles_.size()); }

    struct Particle {
        Vec2 position;
        Vec2 velocity;
        Vec2 size;  // world units, already scaled
        float rotation;
        float angularVelocity;
        float age;
        float lifetime;
        float gravity;  // world units / s², already scaled
    };
    const std::vector<Particle>& particles() const { return particles_; }

    void AppendDrawCommands(const ScreenMapping& mapping, DrawList& out) const override;

protected:
    void Start() override;
    void LateUpdate() override;

private:
    void Emit(int count);
    float Next01();
    float Draw(FloatRange r) { return r.min + (r.max - r.min) * Next01(); }

    std::vector<Particle> particles_;
    bool playing_ = false;
    bool played_ = false;
    float elapsed_ = 0;
    float emitDebt_ = 0;
    std::int64_t playFrame_ = -1;
    std::uint32_t rng_ = 0;
    std::uint32_t plays_ = 0;
};

// Appends the world's draw commands for the main camera and the app's current screen size: every
// shown sprite renderer and particle effect, by sortingOrder and then creation order, in screen
// pixels (origin top-left). Appends nothing without a main camera. Pictures wholly off the screen
// are left out.
void BuildWorldDrawList(App& app, DrawList& out);
// The colour behind the world: the main camera's background, black without one.
Color WorldBackgroundColor();

} // namespace skewer
