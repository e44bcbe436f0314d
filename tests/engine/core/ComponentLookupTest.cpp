#include <gtest/gtest.h>

#include <memory>

#include "engine/App.hpp"
#include "backends/headless/HeadlessBackend.hpp"

namespace skewer {
namespace {

struct Base : Component {};
struct Derived : Base {};
struct Other : Component {};

// Lookups are remembered per object and type; adding or removing a component must show at once,
// and a removed component must never be handed out again.
TEST(ComponentLookupTest, RememberedLookupsFollowAddsAndRemovals) {
    App app{std::make_unique<HeadlessBackend>()};
    Object* o = app.CreateObject("o");
    EXPECT_EQ(o->GetComponent<Base>(), nullptr);  // "none" is remembered too
    auto* derived = o->AddComponent<Derived>();
    EXPECT_EQ(o->GetComponent<Base>(), derived);
    EXPECT_EQ(o->GetComponent<Derived>(), derived);
    EXPECT_EQ(o->GetComponent<Other>(), nullptr);
    auto* other = o->AddComponent<Other>();
    EXPECT_EQ(o->GetComponent<Other>(), other);
    EXPECT_EQ(o->GetComponent<Base>(), derived);

    app.Destroy(derived);
    app.AdvanceFrames(1);
    EXPECT_EQ(o->GetComponent<Base>(), nullptr);
    EXPECT_EQ(o->GetComponent<Derived>(), nullptr);
    EXPECT_EQ(o->GetComponent<Other>(), other);
    auto* base = o->AddComponent<Base>();
    EXPECT_EQ(o->GetComponent<Base>(), base);
}

} // namespace
} // namespace skewer
