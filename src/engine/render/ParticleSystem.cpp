/*
 * Simulates bursts of particles and turns them into screen-space draw commands. Play() seeds the
 * generator, resets the clocks and emits the burst; LateUpdate then ages and moves what is alive,
 * drops the expired and emits what the timed rate owes. Emit is the one place particles are
 * created, so the maxParticles cap holds for both paths. Poses are fixed in world space at
 * emission, while colour, fade and growth are worked out from age at drawing time.
 */
#include <algorithm>
#include <cmath>

#include "engine/App.hpp"
#include "engine/render/Render.hpp"
#include "engine/Time.hpp"

namespace skewer {
namespace {
constexpr float GRAVITY = 9.81f;  // the physics world's, so effects fall like bodies
} // namespace

// Effects draw from their own generator so that cosmetic bursts never shift the game's random
// sequence (a test that seeds Random sees the same draws with or without effects).
float ParticleSystem::Next01() {
    // xorshift32; never zero once seeded.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // Dropping 8 bits leaves 24, which a float holds exactly, so the result can reach 0 but never
    // rounds up to 1.
    return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

bool ParticleSystem::isEmitting() const { return playing_ && elapsed_ < duration && emissionRate > 0; }

void ParticleSystem::Play() {
    // A set randomSeed repeats the same sequence on every Play(); otherwise plays_ goes up each
    // time, so replaying one effect varies it.
    rng_ = randomSeed != 0 ? randomSeed : static_cast<std::uint32_t>(creationOrder() * 2654435761u + ++plays_ * 0x85EBCA6Bu);
    // Xorshift maps zero to zero, so a zero state would return 0 forever.
    if (rng_ == 0) rng_ = 1;
    particles_.clear();
    particles_.reserve(static_cast<std::size_t>(std::clamp(burstCount, 0, std::max(maxParticles, 0))));
    playing_ = true;
    played_ = true;
    elapsed_ = 0;
    emitDebt_ = 0;
    playFrame_ = Time::frameCount();
    Emit(burstCount);
}

// Moving the clock to the end makes isEmitting() false, yet playing_ stays set so that LateUpdate
// still runs the live particles out.
void ParticleSystem::Stop() { elapsed_ = std::max(elapsed_, duration); }

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Start() {
    if (playOnAwake && !played_) Play();
}

void ParticleSystem::Emit(int count) {
    // Particles beyond the cap are dropped, not postponed: with 990 alive of 1000, a request for
    // 30 emits 10.
    const int room = std::max(maxParticles, 0) - particleCount();
    count = std::min(count, room);
    if (count <= 0) return;
    const Transform& t = transform();
    const Vec2 origin = t.position();
    const Vec2 scale = t.lossyScale();
    const float angle = t.angle();
    const float sizeScaleX = std::fabs(scale.x), sizeScaleY = std::fabs(scale.y);
    for (int i = 0; i < count; ++i) {
        const float theta = (emissionAngle + (Next01() - 0.5f) * angleSpread) * DEG2RAD;
        const Vec2 dir{std::cos(theta), std::sin(theta)};
        Particle p;
        // Scaling comes before rotation, so an uneven or negative scale stretches or mirrors the
        // cone along the object's own axes.
        p.position = origin + (dir * (shapeRadius * Next01())).Scaled(scale).Rotated(angle);
        p.velocity = (dir * Draw(startSpeed)).Scaled(scale).Rotated(angle);
        const float size = Draw(startSize);
        p.size = {size * sizeScaleX, size * sizeScaleY};
        p.rotation = angle + Draw(startRotation);
        p.angularVelocity = Draw(angularVelocity);
        p.age = 0;
        p.lifetime = lifetime;
        // The absolute scale keeps gravity pointing down when the effect is mirrored vertically.
        p.gravity = GRAVITY * gravityModifier * sizeScaleY;
        particles_.push_back(p);
    }
}

void ParticleSystem::LateUpdate() {
    if (!playing_) return;
    // Particles of a burst played this frame start moving next frame.
    const float dt = playFrame_ == Time::frameCount() ? 0.0f : Time::deltaTime();
    if (dt > 0) {
        for (Particle& p : particles_) {
            p.age += dt;
            p.velocity.y -= p.gravity * dt;
            p.position += p.velocity * dt;
            p.rotation += p.angularVelocity * dt;
        }
        std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
        if (elapsed_ < duration) {
            const float before = elapsed_;
            // Capping at duration makes the last step pay only for the time left: at 0.9 of 1
            // second, a 0.3 second frame emits for 0.1.
            elapsed_ = std::min(elapsed_ + dt, duration);
            emitDebt_ += emissionRate * (elapsed_ - before);
            // The fraction is carried over, so slow rates still emit: 30 per second at 60 frames
            // per second owes 0.5 a frame, giving one particle every second frame.
            const int n = static_cast<int>(emitDebt_);
            emitDebt_ -= static_cast<float>(n);
            Emit(n);
        }
    }
    // An empty list is not enough to finish, since a timed emission may still be waiting for its
    // first whole particle.
    if (particles_.empty() && !isEmitting()) {
        playing_ = false;
        if (destroyWhenFinished) app().Destroy(&object());
    }
}

void ParticleSystem::AppendDrawCommands(const ScreenMapping& mapping, DrawList& out) const {
    if (particles_.empty()) return;
    const bool pictured = sprite && sprite->image && sprite->image->width > 0 && sprite->image->height > 0;
    // A sprite keeps its proportions: the particle's size is the picture's width.
    const float aspect = pictured ? static_cast<float>(sprite->image->height) / static_cast<float>(sprite->image->width) : 1.0f;
    const float opacity = object().worldOpacity();
    for (const Particle& p : particles_) {
        const float t = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
        Color c = startColor;
        if (colorOverLifetime)
            c = {Lerp(startColor.r, endColor.r, t), Lerp(startColor.g, endColor.g, t), Lerp(startColor.b, endColor.b, t),
                 Lerp(startColor.a, endColor.a, t)};
        c.a *= opacity * (fadeOverLifetime ? 1 - t : 1.0f);
        if (c.a <= 0) continue;
        const float grow = Lerp(1, endSizeScale, t);
        const Vec2 size{p.size.x * grow * mapping.pixelsPerUnit, p.size.y * grow * aspect * mapping.pixelsPerUnit};
        if (size.x <= 0 || size.y <= 0) continue;
        const Vec2 center = mapping.ToDrawPixels(p.position);
        // Half the diagonal covers the picture at any rotation: 30 by 40 pixels gives a radius of
        // 25.
        if (!mapping.Visible(center, 0.5f * size.Length())) continue;
        DrawCommand& cmd = out.emplace_back();
        cmd.kind = pictured ? DrawCommand::Kind::Image : DrawCommand::Kind::Rect;
        if (pictured) cmd.sprite = sprite;
        cmd.center = center;
        cmd.size = size;
        cmd.angle = p.rotation;
        cmd.color = c;
    }
}

} // namespace skewer
