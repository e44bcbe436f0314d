/*
 * Provides the scene builders and event recorders that the physics tests share. A test derives
 * from the fixture, makes objects with its helpers and then advances the app; the helpers set
 * components up before the next step is run. Probes attached to objects store the events they
 * receive and also write them to the fixture's one journal, which lets a test compare the order of
 * events between objects.
 */
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/LogCapture.hpp"
#include "engine/App.hpp"
#include "engine/physics/Physics.hpp"
#include "backends/headless/HeadlessBackend.hpp"

namespace skewer::testing {

// Writes every contact and trigger event its object receives, and may react to it.
class ContactProbe : public Component {
public:
    // The name is copied, so it can be read after the other object is destroyed; the pointers can
    // not. A trigger event fills in the name, the flag and otherCollider and leaves the rest at
    // zero or null.
    struct Hit {
        std::string other;
        bool trigger = false;
        Vec2 point;
        Vec2 normal;
        Collider* collider = nullptr;
        Collider* otherCollider = nullptr;
        Rigidbody* otherRigidbody = nullptr;
    };
    std::vector<Hit> hits;
    std::vector<std::string>* journal = nullptr;  // "receiver<-other", shared by the probes of a test
    // Called after the event is stored and noted, so the record is complete even if the reaction
    // destroys one of the objects.
    std::function<void(ContactProbe&, Object& other)> react;

    // Counts one kind of event at a time: the default leaves trigger entries out.
    int CountFrom(const std::string& other, bool trigger = false) const {
        int n = 0;
        for (auto& h : hits) n += (h.other == other && h.trigger == trigger) ? 1 : 0;
        return n;
    }

protected:
    void OnContactBegin(const Contact& c) override {
        hits.push_back({c.otherObject->name, false, c.point, c.normal, c.collider, c.otherCollider, c.otherRigidbody});
        Note(c.otherObject->name);
        if (react) react(*this, *c.otherObject);
    }
    void OnTriggerEnter(Collider& other) override {
        hits.push_back({other.object().name, true, {}, {}, nullptr, &other, nullptr});
        Note(other.object().name + " trigger");
        if (react) react(*this, other.object());
    }

private:
    void Note(const std::string& other) {
        if (journal) journal->push_back(object().name + "<-" + other);
    }
};

// Turns its object at a steady rate in every fixed step, as the wheel turns.
class Spinner : public Component {
public:
    float degreesPerSecond = 90;

protected:
    // The factor is the fixed step of 0.02 s: 90 degrees per second gives 1.8 degrees a step, and
    // 50 steps make 90.
    void FixedUpdate() override { transform().localAngle += degreesPerSecond * 0.02f; }
};

// Helpers are public so that tables of cases can build with them.
class PhysicsTest : public ::testing::Test {
public:
    // The log and the journal are declared before the app and so are destroyed after it: probes
    // hold a pointer to the journal, which must outlive them.
    LogCapture log;
    std::vector<std::string> journal;
    App app{std::make_unique<HeadlessBackend>()};

    // The position is relative to the parent when one is given, and a world position otherwise.
    Object* Make(const std::string& name, Vec2 position, Object* parent = nullptr) {
        Object* o = app.CreateObject(name, parent);
        o->transform().localPosition = position;
        return o;
    }
    ContactProbe* Probe(Object* o) {
        auto* p = o->AddComponent<ContactProbe>();
        p->journal = &journal;
        return p;
    }
    Rigidbody* Body(Object* o, BodyType type, float gravityScale = 1) {
        auto* rb = o->AddComponent<Rigidbody>();
        rb->SetBodyType(type);
        rb->SetGravityScale(gravityScale);
        return rb;
    }
    BoxCollider* Box(Object* o, Vec2 size, bool trigger = false) {
        auto* c = o->AddComponent<BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        return c;
    }
    CircleCollider* Circle(Object* o, float radius, bool trigger = false) {
        auto* c = o->AddComponent<CircleCollider>();
        c->radius = radius;
        c->isTrigger = trigger;
        return c;
    }
};

} // namespace skewer::testing
