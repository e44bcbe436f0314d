/*
 * Paints shapes, gradients and grain into small in-memory images through Art and compares the
 * pixels read back with values worked out by hand. Each test makes its own images, so no state
 * passes between tests. Art's functions take the image first and change it in place, so the order
 * of paint calls matters wherever one shape lies over another. Tolerances absorb 8-bit channel
 * rounding and the partly covered pixels along edges.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Art.hpp"

namespace skewer {
namespace {

float Alpha(const Image& img, int x, int y) { return Art::GetPixel(img, x, y).a; }

// Adds up alpha, taken from the top 8 bits of each pixel, as a fraction of full. For an opaque
// paint on a clear image this is the painted area in pixels, since a half covered edge pixel adds
// about 0.5.
float Coverage(const Image& img) {
    float sum = 0;
    for (std::uint32_t px : img.pixels) sum += static_cast<float>(px >> 24) / 255.0f;
    return sum;
}

TEST(ArtTest, ShapesCoverTheirAreaWithSoftEdges) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        void (*paint)(Image&);
        float area;
        int insideX, insideY, outsideX, outsideY;
    };
    // Areas come from geometry: the rounded rectangle is 80 × 40 less (4 - PI) × 100 for its four
    // corners, about 3114. Its outside point, pixel (11, 21), is about 12 from the corner circle's
    // centre (20, 30), beyond the radius of 10. The ring's outside point is the middle of its
    // hole.
    const Case cases[] = {
        {"circle", [](Image& i) { Art::FillCircle(i, {50, 50}, 20, Color::White()); }, PI * 400, 50, 50, 50, 75},
        {"ring", [](Image& i) { Art::FillRing(i, {50, 50}, 10, 20, Color::White()); }, PI * 300, 65, 50, 50, 50},
        {"rounded rectangle", [](Image& i) { Art::FillRoundedRect(i, {10, 20}, {90, 60}, 10, Color::White()); },
         80 * 40 - (4 - PI) * 100, 50, 40, 11, 21},
        {"triangle", [](Image& i) { Art::FillPolygon(i, {{10, 90}, {90, 90}, {50, 10}}, Color::White()); }, 3200, 50, 60, 15, 15},
        {"concave arrow, other winding", [](Image& i) {
             // These points run the opposite way round to the triangle's, so the fill must not
             // depend on winding. The outside point (50, 25) lies in the notch above (50, 40),
             // where filling the convex hull would paint.
             Art::FillPolygon(i, {{10, 10}, {50, 40}, {90, 10}, {50, 90}}, Color::White());
         }, 2000, 50, 60, 50, 25},
        {"ellipse", [](Image& i) { Art::FillEllipse(i, {50, 50}, {30, 15}, Color::White()); }, PI * 450, 75, 50, 50, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image img = Art::NewImage(100, 100);
        c.paint(img);
        EXPECT_NEAR(Coverage(img), c.area, c.area * 0.01f);
        EXPECT_FLOAT_EQ(Alpha(img, c.insideX, c.insideY), 1);
        EXPECT_FLOAT_EQ(Alpha(img, c.outsideX, c.outsideY), 0);
    }
}

TEST(ArtTest, EdgesAreAntiAliased) {
    Image img = Art::NewImage(40, 40);
    Art::FillCircle(img, {20, 20}, 10.5f, Color::Black());
    // The pixel whose centre is 10.5 from the centre lies on the edge: half covered.
    EXPECT_NEAR(Alpha(img, 30, 19), 0.5f, 0.02f);
    int partial = 0;
    // Counts pixels that are neither clear nor opaque. A hard edge would give 0, while this
    // circle's rim is about 66 pixels long.
    for (std::uint32_t px : img.pixels) partial += (px >> 24) > 0 && (px >> 24) < 255;
    EXPECT_GT(partial, 40);
}

TEST(ArtTest, PaintingIsSourceOverWithStraightAlpha) {
    Image img = Art::NewImage(2, 1, Color::Hex(0x0000FF));
    // Half red over opaque blue: red 1 × 0.5 = 0.5, blue 1 × (1 - 0.5) = 0.5, alpha 0.5 + 1 × 0.5
    // = 1.
    Art::Blend(img, 0, 0, {1, 0, 0, 0.5f});
    Art::Blend(img, 5, 5, Color::White());  // outside: ignored
    const Color c = Art::GetPixel(img, 0, 0);
    EXPECT_NEAR(c.r, 0.5f, 0.01f);
    EXPECT_NEAR(c.b, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(c.a, 1);

    Image clear = Art::NewImage(1, 1);
    Art::Blend(clear, 0, 0, {1, 0, 0, 0.5f});
    const Color d = Art::GetPixel(clear, 0, 0);  // over nothing the colour keeps its own value
    EXPECT_NEAR(d.r, 1, 0.01f);
    EXPECT_NEAR(d.a, 0.5f, 0.01f);
}

TEST(ArtTest, GradientsAndGrainStayBetweenTheirColours) {
    const Color light = Color::Hex(0xE0B070), dark = Color::Hex(0x603010);
    Image img = Art::NewImage(64, 64);
    // Measured at pixel centres, column 0 is at 0.5 / 64 = 0.008, column 32 at 0.508 and column 63
    // at 0.992, so neither end reaches pure black or white.
    Art::FillRect(img, {0, 0}, {64, 64}, Art::LinearGradient({0, 0}, {64, 0}, Color::Black(), Color::White()));
    EXPECT_LT(Art::GetPixel(img, 0, 10).r, 0.02f);
    EXPECT_GT(Art::GetPixel(img, 63, 10).r, 0.98f);
    EXPECT_NEAR(Art::GetPixel(img, 32, 10).r, 0.5f, 0.02f);

    auto wood = [&](std::uint32_t seed) {
        Image w = Art::NewImage(64, 64);
        Art::FillCircle(w, {32, 32}, 32, Art::WoodGrain({32, 32}, light, dark, 6, seed));
        return w;
    };
    const Image a = wood(1), b = wood(1), c = wood(2);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_NE(a.pixels, c.pixels);
    float lo = 1, hi = 0;
    // The farthest corner of this square is about 23 from the centre, well inside the radius of
    // 32, so no clear or edge pixel enters the range check.
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 48; ++x) {
            const Color px = Art::GetPixel(a, x, y);
            EXPECT_GE(px.r, dark.r - 0.01f);
            EXPECT_LE(px.r, light.r + 0.01f);
            lo = std::min(lo, px.r);
            hi = std::max(hi, px.r);
        }
    // Red runs from 0.376 (dark) to 0.878 (light), so the grain has to use at least two fifths of
    // that span.
    EXPECT_GT(hi - lo, 0.2f);  // visible rings, not a flat colour

    Image plank = Art::NewImage(16, 64);
    // The tint multiplies the grain's colour: the brightest red allowed is 0.878 × 0.5 = 0.439,
    // plus the rounding margin.
    Art::FillRect(plank, {0, 0}, {16, 64}, Art::Tinted(Art::PlankGrain(90, light, dark, 3, 4), {0.5f, 0.5f, 0.5f, 1}));
    EXPECT_LE(Art::GetPixel(plank, 8, 8).r, light.r * 0.5f + 0.01f);
}

TEST(ArtTest, EverySpriteGetsItsOwnPictureIdentity) {
    Image base = Art::NewImage(4, 4, Color::White());
    // Copied before base is moved from, so both sprites start from equal pixels and their ids must
    // still differ.
    Image copy = base;
    SpriteRef a = Art::MakeSprite(std::move(base), "a");
    SpriteRef b = Art::MakeSprite(std::move(copy), "b", {0.5f, 0});
    EXPECT_NE(a->image->id, b->image->id);
    EXPECT_EQ(b->pivot, (Vec2{0.5f, 0}));
    EXPECT_FLOAT_EQ(a->pixelsPerUnit, 100);
    EXPECT_EQ(a->worldSize(), (Vec2{0.04f, 0.04f}));
}

// A fully transparent paint cuts out what lies under the shape, softly at its edge; a nearly
// transparent one still paints over it.
TEST(ArtTest, AClearPaintCutsOut) {
    Image img = Art::NewImage(40, 40);
    Art::FillCircle(img, {20, 20}, 18, Color::White());
    Art::FillCircle(img, {20, 20}, 5.5f, Color::Clear());
    EXPECT_FLOAT_EQ(Art::GetPixel(img, 20, 20).a, 0);
    EXPECT_FLOAT_EQ(Art::GetPixel(img, 30, 20).a, 1);  // outside the hole
    const float edge = Art::GetPixel(img, 25, 20).a;  // the hole's rim runs through this pixel
    EXPECT_GT(edge, 0.2f);
    EXPECT_LT(edge, 0.8f);
    // Over an opaque pixel, alpha 0.01 gives 0.01 + 0.99 = 1. Taken for a cut-out, it would leave
    // a hole here.
    Art::FillCircle(img, {30, 20}, 3, Color{1, 0, 0, 0.01f});
    EXPECT_GT(Art::GetPixel(img, 30, 20).a, 0.99f);
}

} // namespace
} // namespace skewer
