/*
 * Paints the shop's knife pictures in code and pairs them with templates that make a knife wearing
 * that picture. Each painter starts from a new image and lays shapes over one another, so the
 * order of its fills decides what stays visible. KnifeDesigns runs the painters once, passes each
 * result through Picture for a named sprite and through Design for a template, and keeps the list
 * for the rest of the run. Shapes are given in picture pixels, with the knife's middle line at x
 * 20.
 */
#include "scenes/HomeKnives.hpp"

#include <cmath>
#include <functional>

#include "engine/render/Art.hpp"
#include "engine/render/Render.hpp"
#include "scenes/GameArt.hpp"
#include "scenes/GameScene.hpp"

namespace skewer {
namespace {

// Pictures are 40 x 150 pixels, blade up (y grows downwards), like the default knife.
constexpr int W = 40;
constexpr int H = 150;

// The gradient runs across the picture, not across the shape it fills: x 6 is fully light and x 34
// fully dark. A narrow blade therefore shows only the middle of the range.
Art::Paint Steel(Color light = Color::Hex(0xF2F5F8), Color dark = Color::Hex(0x8E99A4)) {
    return Art::LinearGradient({6, 0}, {34, 0}, light, dark);
}

Art::Paint Wood(std::uint32_t seed, Color light = Color::Hex(0x8D5A2B), Color dark = Color::Hex(0x5D3A1A)) {
    return Art::PlankGrain(90, light, dark, 4, seed);
}

// Centred on x 20, with corners rounded by 0.7 of the half width. A half width of 8 covers x 12 to
// 28 with a radius of 5.6, so the ends stay slightly flat.
void Handle(Image& img, float top, float bottom, float halfWidth, const Art::Paint& paint) {
    Art::FillRoundedRect(img, {20 - halfWidth, top}, {20 + halfWidth, bottom}, halfWidth * 0.7f, paint);
}

// Samples a curve into polygon points.
std::vector<Vec2> Curve(int steps, const std::function<Vec2(float)>& at) {
    // Both ends are included, so 16 steps give 17 points, with t running from exactly 0 to exactly
    // 1. The step count must be above zero, since the division by it sets t.
    std::vector<Vec2> out;
    for (int i = 0; i <= steps; ++i) out.push_back(at(static_cast<float>(i) / static_cast<float>(steps)));
    return out;
}

Image Cleaver() {
    Image img = Art::NewImage(W, H);
    Art::FillRoundedRect(img, {3, 6}, {37, 84}, 5, Steel(Color::Hex(0xE0E4E8), Color::Hex(0x7B8590)));
    // The dark band covers y 78 to 84 over the full blade width, which squares off the rounded
    // lower corners where the blade meets the handle.
    Art::FillRect(img, {3, 78}, {37, 84}, Color::Hex(0x5F6870));
    Art::FillCircle(img, {29, 16}, 4, Color::Clear());
    // The hole ends up as an opaque disc in the same shade as HomePanels::BACKDROP, so it looks
    // cut through on the shop panel but stays a dark spot over other backgrounds.
    Art::FillCircle(img, {29, 16}, 4, Color::Hex(0x1B1F33));
    Handle(img, 84, 146, 8, Art::Tinted(Wood(11), Color::Hex(0x6D4C41)));
    for (float y : {98.0f, 116.0f, 134.0f}) Art::FillCircle(img, {20, y}, 2.5f, Color::Hex(0xCFD8DC));
    return img;
}

Image Dagger() {
    Image img = Art::NewImage(W, H);
    Art::FillPolygon(img, {{20, 0}, {30, 30}, {27, 86}, {13, 86}, {10, 30}}, Steel());
    Art::FillPolygon(img, {{20, 2}, {21, 2}, {21, 86}, {19, 86}}, Color::Hex(0x6E7882));
    // The guard spans the whole picture width. The knobs at its ends reach x -2 and 42, so the
    // picture's edge trims them.
    Art::FillRoundedRect(img, {0, 86}, {40, 93}, 3, Color::Hex(0xC9A227));
    Art::FillCircle(img, {2, 89.5f}, 4, Color::Hex(0xE6C34A));
    Art::FillCircle(img, {38, 89.5f}, 4, Color::Hex(0xE6C34A));
    Handle(img, 93, 140, 5, Color::Hex(0x3E2723));
    Art::FillCircle(img, {20, 143}, 6, Color::Hex(0xE6C34A));
    return img;
}

Image Kukri() {
    Image img = Art::NewImage(W, H);
    // A forward-bent blade, wide near the tip.
    std::vector<Vec2> edge = Curve(16, [](float t) { return Vec2{8 + 26 * std::sin(t * 2.6f) * (1 - t * 0.3f), 84 - 80 * t}; });
    std::vector<Vec2> spine = Curve(16, [](float t) { return Vec2{16 + 10 * std::sin(t * 2.2f), 4 + 80 * t}; });
    // The edge is sampled from y 84 up to 4 and the spine from 4 down to 84, so the spine's points
    // carry on from the end where the edge stops.
    std::vector<Vec2> poly = edge;
    poly.insert(poly.end(), spine.begin(), spine.end());
    Art::FillPolygon(img, poly, Steel(Color::Hex(0xDDE3E8), Color::Hex(0x6F7A84)));
    Art::FillRoundedRect(img, {8, 82}, {32, 90}, 3, Color::Hex(0x8D6E63));
    Handle(img, 90, 142, 7, Wood(23, Color::Hex(0xA1887F), Color::Hex(0x4E342E)));
    Art::FillEllipse(img, {20, 144}, {9, 5}, Color::Hex(0x8D6E63));
    return img;
}

Image Katana() {
    Image img = Art::NewImage(W, H);
    Art::FillPolygon(img, {{24, 0}, {27, 10}, {26, 88}, {16, 88}, {17, 12}}, Steel(Color::Hex(0xFFFFFF), Color::Hex(0xA0AAB4)));
    Art::FillPolygon(img, {{24, 2}, {26, 10}, {25, 88}, {23, 88}}, Color{1, 1, 1, 0.7f});
    Art::FillEllipse(img, {21, 91}, {15, 4}, Color::Hex(0x212121));
    Handle(img, 95, 148, 5, Color::Hex(0x263238));
    // Six rows of 8 pixels wrap the grip from y 98 to 146, inside the handle's 95 to 148. In each
    // row the left-pointing triangle is painted second and covers the middle, which makes the cord
    // seem to cross over.
    for (int i = 0; i < 6; ++i) {
        const float y = 98 + 8.0f * static_cast<float>(i);
        Art::FillPolygon(img, {{16, y}, {24, y + 4}, {16, y + 8}}, Color::Hex(0xECEFF1));
        Art::FillPolygon(img, {{24, y}, {16, y + 4}, {24, y + 8}}, Color::Hex(0xB0BEC5));
    }
    return img;
}

Image Bowie() {
    Image img = Art::NewImage(W, H);
    // Clip point: the spine dips towards the tip.
    Art::FillPolygon(img, {{28, 2}, {32, 30}, {32, 84}, {8, 84}, {8, 34}, {18, 20}}, Steel());
    Art::FillPolygon(img, {{28, 2}, {18, 20}, {21, 22}}, Color::Hex(0x6E7882));
    Art::FillPolygon(img, {{2, 84}, {38, 84}, {34, 92}, {6, 92}}, Color::Hex(0x9E9E9E));
    Handle(img, 92, 140, 8, Art::Tinted(Wood(37), Color::Hex(0xFFCC80)));
    Art::FillRoundedRect(img, {10, 138}, {30, 148}, 4, Color::Hex(0x9E9E9E));
    return img;
}

Image BreadKnife() {
    Image img = Art::NewImage(W, H);
    // Serrations along the left edge, from the bottom up.
    std::vector<Vec2> closed{{14, 4}, {28, 12}, {28, 88}, {14, 88}};
    // The outline arrives here at the lower left corner, and each pass adds a tooth tip at x 9 and
    // the notch above it at x 14. The first pass has y 86 and gives 82.8 and 79.5; the last has y
    // 14.5 and ends at 8, just below the top corner at y 4. One more tooth would climb past that
    // corner.
    for (int i = 0; i < 12; ++i) {
        const float y = 86 - 6.5f * static_cast<float>(i);
        closed.push_back({9, y - 3.2f});
        closed.push_back({14, y - 6.5f});
    }
    Art::FillPolygon(img, closed, Steel(Color::Hex(0xECEFF1), Color::Hex(0x90A4AE)));
    Handle(img, 88, 146, 7, Color::Hex(0x1A1A1A));
    Art::FillRect(img, {13, 100}, {27, 102}, Color::Hex(0x555555));
    Art::FillRect(img, {13, 132}, {27, 134}, Color::Hex(0x555555));
    return img;
}

Image Kunai() {
    Image img = Art::NewImage(W, H);
    Art::FillPolygon(img, {{20, 0}, {34, 46}, {20, 80}, {6, 46}}, Steel(Color::Hex(0x90A4AE), Color::Hex(0x37474F)));
    Art::FillPolygon(img, {{20, 2}, {21, 46}, {20, 78}, {19, 46}}, Color::Hex(0xCFD8DC));
    Art::FillRect(img, {16, 80}, {24, 124}, Color::Hex(0x37474F));
    // The bands are 4 pixels high and 7 apart, so 3 pixels of grip show between them. The last one
    // covers y 117 to 121, short of the grip's end at 124.
    for (int i = 0; i < 6; ++i) Art::FillRect(img, {15, 82 + 7.0f * static_cast<float>(i)}, {25, 86 + 7.0f * static_cast<float>(i)}, Color::Hex(0xB71C1C));
    // The ring's outer radius of 12 puts its top at y 123, one pixel into the grip, so the two
    // join without a gap.
    Art::FillRing(img, {20, 135}, 7, 12, Color::Hex(0x455A64));
    return img;
}

Image Fang() {
    Image img = Art::NewImage(W, H);
    // A hooked blade that bends back at the tip.
    std::vector<Vec2> outer = Curve(18, [](float t) { return Vec2{30 - 22 * t * t, 86 - 84 * t}; });
    std::vector<Vec2> inner = Curve(18, [](float t) { return Vec2{8 + 4 * t + 10 * t * t, 2 + 84 * t}; });
    // The outer curve runs from (30, 86) up to the tip at (8, 2), and the inner one starts at that
    // same tip and runs down to (22, 86). Appended in this order they trace the blade once round;
    // with one of them reversed the outline would cross itself.
    outer.insert(outer.end(), inner.begin(), inner.end());
    Art::FillPolygon(img, outer, Art::LinearGradient({0, 0}, {0, 86}, Color::Hex(0xFFFDE7), Color::Hex(0xBCAAA4)));
    Art::FillRoundedRect(img, {4, 84}, {36, 92}, 4, Color::Hex(0x4E342E));
    Handle(img, 92, 144, 6, Color::Hex(0x6D4C41));
    for (float y : {100.0f, 112.0f, 124.0f, 136.0f}) Art::FillRect(img, {14, y}, {26, y + 3}, Color::Hex(0xD7CCC8));
    return img;
}

Image Trident() {
    Image img = Art::NewImage(W, H);
    // One paint serves all prongs and the crossbar. It is laid out over the picture, so the left
    // prong comes out lighter than the right one.
    const Art::Paint gold = Art::LinearGradient({4, 0}, {36, 0}, Color::Hex(0xFFE082), Color::Hex(0xC79100));
    Art::FillPolygon(img, {{20, 0}, {24, 16}, {22, 70}, {18, 70}, {16, 16}}, gold);
    Art::FillPolygon(img, {{4, 14}, {9, 26}, {9, 62}, {5, 62}}, gold);
    Art::FillPolygon(img, {{36, 14}, {35, 62}, {31, 62}, {31, 26}}, gold);
    // The crossbar goes on after the prongs, because it hides their lower ends at y 62 and 70.
    Art::FillRoundedRect(img, {3, 60}, {37, 72}, 6, gold);
    Art::FillRect(img, {17, 72}, {23, 146}, Color::Hex(0x5D4037));
    Art::FillCircle(img, {20, 144}, 5, Color::Hex(0xFFC107));
    return img;
}

Image Crystal() {
    Image img = Art::NewImage(W, H);
    Art::FillPolygon(img, {{20, 0}, {33, 28}, {28, 84}, {12, 84}, {7, 28}}, Color::Hex(0x7E57C2));
    // This facet and the next three meet at (20, 40) and cover all of the base shape but the
    // triangle from there to the blade's foot, which keeps the base colour as the front face.
    Art::FillPolygon(img, {{20, 0}, {33, 28}, {20, 40}}, Color::Hex(0xB39DDB));
    Art::FillPolygon(img, {{20, 0}, {20, 40}, {7, 28}}, Color::Hex(0x9575CD));
    Art::FillPolygon(img, {{7, 28}, {20, 40}, {12, 84}}, Color::Hex(0x5E35B1));
    Art::FillPolygon(img, {{33, 28}, {28, 84}, {20, 40}}, Color::Hex(0x4527A0));
    Art::FillPolygon(img, {{0, 84}, {40, 84}, {20, 96}}, Color::Hex(0x311B92));
    Handle(img, 94, 146, 6, Art::LinearGradient({0, 94}, {0, 146}, Color::Hex(0x512DA8), Color::Hex(0x1A0E40)));
    Art::FillCircle(img, {20, 120}, 4, Color::Hex(0xE1BEE7));
    return img;
}

Image FlameBlade() {
    Image img = Art::NewImage(W, H);
    // A wavy kris blade: both edges ripple.
    std::vector<Vec2> right = Curve(24, [](float t) { return Vec2{20 + (2 + 10 * t) * 1.0f + 4 * std::sin(t * 18), 2 + 82 * t}; });
    // This is the right edge mirrored about x 20 and walked from the bottom up, hence 1 - t in
    // place of t. Halfway down, the edges lie at about x 28.7 and 11.3, so the blade swells and
    // narrows evenly while the outline stays one loop.
    std::vector<Vec2> left = Curve(24, [](float t) { return Vec2{20 - (2 + 10 * (1 - t)) - 4 * std::sin((1 - t) * 18), 84 - 82 * t}; });
    right.insert(right.end(), left.begin(), left.end());
    Art::FillPolygon(img, right, Art::LinearGradient({0, 0}, {0, 84}, Color::Hex(0xFFEB3B), Color::Hex(0xE64A19)));
    Art::FillRoundedRect(img, {6, 82}, {34, 90}, 4, Color::Hex(0x212121));
    Handle(img, 90, 146, 6, Color::Hex(0xBF360C));
    Art::FillPolygon(img, {{20, 100}, {25, 112}, {20, 124}, {15, 112}}, Color::Hex(0xFFC107));
    return img;
}

Image Spike() {
    Image img = Art::NewImage(W, H);
    // A thin stiletto: a long needle blade and a round handle.
    Art::FillPolygon(img, {{20, 0}, {24, 70}, {20, 80}, {16, 70}}, Steel(Color::Hex(0xFFFFFF), Color::Hex(0x78909C)));
    Art::FillEllipse(img, {20, 82}, {16, 4}, Color::Hex(0x00897B));
    // The handle spans y 86 to 138 and starts where the guard ends. The pommel begins at 137 and
    // overlaps it by a pixel.
    Art::FillEllipse(img, {20, 112}, {9, 26}, Art::LinearGradient({11, 0}, {29, 0}, Color::Hex(0x4DB6AC), Color::Hex(0x00695C)));
    Art::FillCircle(img, {20, 143}, 6, Color::Hex(0x00897B));
    return img;
}

SpriteRef Picture(const char* name, Image (*paint)()) { return Art::MakeSprite(paint(), name); }

// The sprite goes into both the template and the shop entry, so the knife on offer and the knife
// thrown look the same.
ShopKnife Design(SpriteRef sprite) {
    Template base = MakeKnifeTemplate();
    // The base template and the sprite are captured by value, because the returned template is run
    // long after this function has ended. It builds the complete game knife first and then changes
    // only the picture; an object without a SpriteRenderer keeps its own look.
    Template knife = [base, sprite](App& app) {
        Object* o = base(app);
        if (SpriteRenderer* r = o->GetComponent<SpriteRenderer>()) r->sprite = sprite;
        return o;
    };
    return {knife, sprite};
}

} // namespace

const std::vector<ShopKnife>& KnifeDesigns() {
    // Filled on the first call, when all pictures are painted; later calls return the same list,
    // so the reference stays valid.
    static const std::vector<ShopKnife> designs = [] {
        std::vector<ShopKnife> list;
        // The first design is the game's own knife: no template of its own.
        list.push_back({nullptr, GameArt::Knife()});
        // A new design needs a painter and a row here; the row order is the order in the list.
        const struct {
            const char* name;
            Image (*paint)();
        } looks[] = {{"knife_cleaver", Cleaver}, {"knife_dagger", Dagger},  {"knife_kukri", Kukri},   {"knife_katana", Katana},
                     {"knife_bowie", Bowie},     {"knife_bread", BreadKnife}, {"knife_kunai", Kunai}, {"knife_fang", Fang},
                     {"knife_trident", Trident}, {"knife_crystal", Crystal}, {"knife_flame", FlameBlade}, {"knife_spike", Spike}};
        for (const auto& look : looks) list.push_back(Design(Picture(look.name, look.paint)));
        return list;
    }();
    return designs;
}

} // namespace skewer
