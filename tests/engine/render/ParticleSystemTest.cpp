/*
 * Runs ParticleSystem on the headless app's fixed time step and checks how many particles live,
 * where they are and what they draw. A test sets the effect's fields first and then calls Play,
 * because the burst is emitted inside that call with the values of that moment. Advancing the app
 * then ages and moves the particles, and Draw shows the result as draw commands. With the same
 * seed and settings the random draws repeat, which the scale test relies on.
 */
#include <gtest/gtest.h>

#include "RenderFixture.hpp"
#include "engine/Time.hpp"

namespace skewer {
namespace {
using testing::ExpectNear;
using testing::RenderFixture;

class ParticleSystemTest : public RenderFixture {
protected:
    // An effect whose particles fly out and fall; `parentScale` scales the whole effect.
    ParticleSystem* AddEffect(Vec2 position, float parentScale = 1, std::uint32_t seed = 7) {
        // Position and scale sit on a parent, so they reach the effect only through the transform
        // chain and its own transform keeps its defaults.
        Object* parent = app.CreateObject("holder");
        parent->transform().localScale = {parentScale, parentScale};
        parent->transform().localPosition = position;
        Object* o = app.CreateObject("effect", parent);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->burstCount = 12;
        ps->lifetime = 0.5f;
        ps->startSpeed = {1, 3};
        ps->startSize = {0.1f, 0.3f};
        ps->gravityModifier = 1;
        ps->shapeRadius = 0.2f;
        ps->randomSeed = seed;
        // Left on, the effect would start by itself in the first frame. Off, each test chooses
        // when the burst happens.
        ps->playOnAwake = false;
        return ps;
    }
};

TEST_F(ParticleSystemTest, ABurstLivesItsLifetimeAndThenRemovesItsObject) {
    ParticleSystem* ps = AddEffect({0, 0});
    // Turns false once the object is destroyed. The raw ps pointer gives no such sign, so it must
    // not be used after the last advance below.
    Ref<Object> effect(&ps->object());
    ps->Play();
    EXPECT_EQ(ps->particleCount(), 12);
    EXPECT_TRUE(ps->isPlaying());
    app.Advance(0.4);
    EXPECT_EQ(ps->particleCount(), 12);
    EXPECT_EQ(Draw().size(), 12u);
    app.Advance(0.2);
    EXPECT_FALSE(effect);  // every particle died, so the effect destroyed its object
}

TEST_F(ParticleSystemTest, AnEffectThatIsKeptStopsPlayingAndCanPlayAgain) {
    ParticleSystem* ps = AddEffect({0, 0});
    ps->destroyWhenFinished = false;
    ps->Play();
    // Longer than the lifetime of 0.5, so the whole burst has died. The object stays, which keeps
    // ps valid for the second Play.
    app.Advance(0.6);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_TRUE(Draw().empty());
    ps->Play();
    EXPECT_EQ(ps->particleCount(), 12);
}

TEST_F(ParticleSystemTest, AScaledEffectIsAScaledCopy) {
    // The same seed draws the same particles; only the scale differs.
    ParticleSystem* big = AddEffect({1, 1}, 1);
    ParticleSystem* small = AddEffect({-1, -1}, 0.5f);
    big->Play();
    small->Play();
    // 20 frames are a third of a second, less than the lifetime of 0.5. No particle has died, so
    // index i is still the same random draw in both effects.
    app.AdvanceFrames(20);
    ASSERT_EQ(big->particleCount(), small->particleCount());
    for (int i = 0; i < big->particleCount(); ++i) {
        SCOPED_TRACE(i);
        const auto& b = big->particles()[static_cast<std::size_t>(i)];
        const auto& s = small->particles()[static_cast<std::size_t>(i)];
        // Particle positions are in world space, so each holder's position is taken off before
        // comparing. Gravity is on here, so the fall has to shrink by half along with the launch
        // speed.
        ExpectNear(s.position - Vec2{-1, -1}, (b.position - Vec2{1, 1}) * 0.5f);
        ExpectNear(s.size, b.size * 0.5f);
    }
    const DrawList list = Draw();
    ASSERT_EQ(list.size(), 24u);
    // The effect created first fills entries 0 to 11, so entry 12 is the small effect's first
    // particle.
    ExpectNear(list[12].size, list[0].size * 0.5f);
}

TEST_F(ParticleSystemTest, SpeedsSizesAndDirectionsStayInTheirRanges) {
    ParticleSystem* ps = AddEffect({0, 0});
    // Without gravity or a spawn radius, each particle's distance from the origin is exactly its
    // speed times the elapsed time.
    ps->gravityModifier = 0;
    ps->shapeRadius = 0;
    ps->emissionAngle = 90;
    ps->angleSpread = 60;  // straight up, ± 30 degrees
    ps->burstCount = 200;
    ps->Play();
    app.AdvanceFrames(6);
    // Six frames make 0.1 s, so speeds of 1 to 3 give distances of 0.1 to 0.3.
    const float t = 6 * static_cast<float>(App::HEADLESS_STEP);
    for (const auto& p : ps->particles()) {
        const float distance = p.position.Length();
        EXPECT_GE(distance, 1 * t - 1e-4f);
        EXPECT_LE(distance, 3 * t + 1e-4f);
        EXPECT_GE(p.size.x, 0.1f - 1e-6f);
        EXPECT_LE(p.size.x, 0.3f + 1e-6f);
        // For a particle within 30 degrees of straight up, y is at least cos 30 = 0.866 of its
        // distance.
        EXPECT_GE(p.position.y, distance * std::cos(30 * DEG2RAD) - 1e-4f);
    }
}

TEST_F(ParticleSystemTest, PlayOnAwakePlaysOnceUnlessPlayedBeforeStart) {
    Object* a = app.CreateObject("awake");
    auto* awake = a->AddComponent<ParticleSystem>();
    awake->burstCount = 5;
    Object* b = app.CreateObject("played");
    auto* played = b->AddComponent<ParticleSystem>();
    played->burstCount = 5;
    played->Play();  // as an effect copied and started at once
    app.AdvanceFrames(1);
    EXPECT_EQ(awake->particleCount(), 5);
    EXPECT_FLOAT_EQ(awake->particles()[0].age, 0);  // a burst does not move in its own frame
    // Still 5 and not 10: starting the component added no second burst to the one already playing.
    ASSERT_EQ(played->particleCount(), 5);
    EXPECT_GT(played->particles()[0].age, 0);  // not started over by Start
}

TEST_F(ParticleSystemTest, TimedEmissionAddsParticlesAtItsRateAndAFrozenClockStopsEverything) {
    ParticleSystem* ps = AddEffect({0, 0});
    ps->burstCount = 0;
    ps->emissionRate = 30;
    ps->duration = 1;
    // Outlasts the whole test, so nothing dies and the count equals the number emitted: 30 × 0.5 =
    // 15 after the first half second.
    ps->lifetime = 5;
    ps->Play();
    app.Advance(0.5);
    EXPECT_NEAR(ps->particleCount(), 15, 1);
    Time::SetTimeScale(0);
    const auto before = ps->particles();
    app.Advance(0.5);
    ASSERT_EQ(ps->particles().size(), before.size());
    ExpectNear(ps->particles().back().position, before.back().position);
    Time::SetTimeScale(1);
    // The frozen half second does not count towards the duration. Effect time is now 1.1, past the
    // duration of 1, so emission has ended at about 30 particles.
    app.Advance(0.6);
    EXPECT_NEAR(ps->particleCount(), 30, 1);
    EXPECT_FALSE(ps->isEmitting());
}

TEST_F(ParticleSystemTest, ColoursFadeOverTheLifetimeAndTheCapHolds) {
    ParticleSystem* ps = AddEffect({0, 0});
    ps->gravityModifier = 0;
    ps->startSpeed = {0, 0};
    ps->startColor = {1, 1, 0, 1};
    ps->colorOverLifetime = true;
    ps->endColor = {1, 0, 0, 1};
    ps->lifetime = 1;
    ps->maxParticles = 4;
    ps->Play();
    // The cap cuts the burst of 12 down to 4.
    EXPECT_EQ(ps->particleCount(), 4);
    app.AdvanceFrames(30);  // half of the lifetime
    const DrawList list = Draw();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].kind, DrawCommand::Kind::Rect);  // no sprite: solid squares
    EXPECT_NEAR(list[0].color.g, 0.5f, 0.01f);
    // Both colours are opaque, yet half the alpha is gone: a fade to clear is applied on top of
    // the blend from startColor to endColor.
    EXPECT_NEAR(list[0].color.a, 0.5f, 0.01f);
}

} // namespace
} // namespace skewer
