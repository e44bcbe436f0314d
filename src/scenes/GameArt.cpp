/*
 * Paints the game's pictures in memory from shapes, gradients and noise, and hands them out as
 * sprites. The sprite functions with external names wrap their painting in Art::Cached under a
 * text key, so a picture is painted at its first request and shared afterwards. Wheels are built
 * in layers on a 300 pixel square around its centre C, with y growing downwards. Later fills cover
 * earlier ones, so the order of calls is part of the picture. AppIcon bypasses the cache and
 * composes its tile from the finished knife and wheel sprites through Stamp.
 */
#include "scenes/GameArt.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/render/Art.hpp"

namespace skewer::GameArt {
namespace {

constexpr float W = static_cast<float>(WHEEL_PIXELS);
const Vec2 C{W / 2, W / 2};

// Scales the three colour channels and keeps alpha, so a factor below 1 darkens without making the
// paint translucent. There is no clamping; the callers here pass 0.7 to 0.85.
Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// A lit disc: a soft highlight up-left and a darker edge, over whatever was painted.
void Lighting(Image& img, Vec2 c, float r) {
    // The gradient reaches past the disc on purpose: its centre sits about 0.49 r up-left, so the
    // far lower-right edge is about 1.49 r away, just short of the full 1.6 r. The change from
    // light to dark therefore runs across the whole wheel. Call it after the surface details, or
    // they would lie unlit on top.
    Art::FillCircle(img, c, r, Art::RadialGradient(c + Vec2{-r * 0.35f, -r * 0.35f}, r * 1.6f,
                                                   Color{1, 1, 1, 0.16f}, Color{0, 0, 0, 0.22f}));
}

// Builds a plain wooden wheel from rim, grain, seam, hub and cracks, in that order. WoodWheel and
// the fallback of BossWheel differ by the colours and the grain seed they pass.
SpriteRef WoodDisc(const char* name, Color light, Color dark, Color rim, std::uint32_t seed) {
    Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
    const float r = W / 2 - 2;
    Art::FillCircle(img, C, r, rim);
    // The grain disc is 12 pixels smaller than the rim disc, so the rim shows as a border from
    // radius 136 to 148.
    Art::FillCircle(img, C, r - 12, Art::WoodGrain(C, light, dark, 13, seed));
    // Straddles the grain's edge at r - 12, which hides the join under a thin dark line.
    Art::FillRing(img, C, r - 14, r - 11, Shade(rim, 0.8f));
    Art::FillCircle(img, C, 9, Shade(dark, 0.85f));
    // Cracks from the centre.
    for (int i = 0; i < 5; ++i) {
        // Five steps of 1.3 radians make 6.5, slightly more than a full turn of 6.28, so the
        // cracks spread around the wheel without looking regular.
        const float a = static_cast<float>(i) * 1.3f + 0.4f;
        const Vec2 d{std::cos(a), std::sin(a)};
        const Vec2 n{-d.y, d.x};
        // Start and length vary with the index: the cracks run 30-60, 48-103, 66-96, 30-85 and
        // 48-78 pixels from the centre. They stay clear of both the hub (9) and the rim (136).
        const float from = 30 + static_cast<float>(i % 3) * 18, to = from + 30 + static_cast<float>(i % 2) * 25;
        // A thin triangle, 3 pixels wide at its inner end and narrowing to a point outwards; n is
        // the direction across the crack.
        Art::FillPolygon(img, {C + d * from + n * 1.5f, C + d * to, C + d * from - n * 1.5f}, Shade(dark, 0.7f));
    }
    Lighting(img, C, r);
    return Art::MakeSprite(std::move(img), name);
}

// Paints a rind, a paler face and nine holes. The holes lie within about 115 pixels of the centre,
// well inside the face's radius of 138.
SpriteRef Cheese() {
    Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
    const float r = W / 2 - 2;
    Art::FillCircle(img, C, r, Color::Hex(0xE8A317));
    Art::FillCircle(img, C, r - 10, Art::RadialGradient(C, r, Color::Hex(0xFFE27A), Color::Hex(0xF7C948)));
    // Centres are offsets from C and pair with sizes by index. A new hole needs an entry in both
    // arrays and a larger loop bound below.
    const Vec2 holes[] = {{-60, -40}, {35, -70}, {70, 20}, {-20, 55}, {-85, 35}, {15, 5}, {55, 85}, {-45, -95}, {95, -35}};
    const float sizes[] = {18, 12, 20, 15, 9, 11, 8, 10, 7};
    for (int i = 0; i < 9; ++i) {
        Art::FillCircle(img, C + holes[i], sizes[i], Color::Hex(0xD9A21B));
        // The darker inner disc is smaller and shifted down-right, which leaves a wider lit edge
        // at the upper left. For a hole of radius 20 the inner radius is 16, so about 6.8 pixels
        // show at the upper left and 1.2 at the lower right.
        Art::FillCircle(img, C + holes[i] + Vec2{2, 2}, sizes[i] * 0.8f, Color::Hex(0xC48A0E));
    }
    Lighting(img, C, r);
    return Art::MakeSprite(std::move(img), "boss_cheese");
}

// Works inwards from black rubber to tread blocks, side wall, metal hub, bolts and cap, each layer
// drawn over the one before.
SpriteRef Tire() {
    Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
    const float r = W / 2 - 2;
    Art::FillCircle(img, C, r, Color::Hex(0x1C1C1E));
    for (int i = 0; i < 36; ++i) {  // tread blocks
        // One block per 10 degrees. At the outer edge the blocks are 12 pixels wide and about 26
        // apart, so roughly as much dark groove as block remains.
        const float a = static_cast<float>(i) * 2 * PI / 36;
        const Vec2 d{std::cos(a), std::sin(a)}, n{-d.y, d.x};
        Art::FillPolygon(img, {C + d * (r - 1) + n * 6, C + d * (r - 1) - n * 6, C + d * (r - 16) - n * 4, C + d * (r - 16) + n * 4},
                         Color::Hex(0x3A3A3D));
    }
    // The side wall spans radius 108 to 126 and the hub ends at 106. The 2 pixels between them
    // keep the dark rubber visible as a line around the metal.
    Art::FillRing(img, C, r - 40, r - 22, Color::Hex(0x2A2A2D));
    Art::FillCircle(img, C, r - 42, Art::RadialGradient(C, r - 42, Color::Hex(0xD8DCE0), Color::Hex(0x8A9097)));
    for (int i = 0; i < 5; ++i) {
        const float a = static_cast<float>(i) * 2 * PI / 5;
        // The bolts sit 40 from the centre with radius 9, so they cover 31 to 49 and do not touch
        // the cap of radius 16.
        Art::FillCircle(img, C + Vec2{std::cos(a), std::sin(a)} * 40, 9, Color::Hex(0x50565C));
    }
    Art::FillCircle(img, C, 16, Color::Hex(0x6B7178));
    Lighting(img, C, r);
    return Art::MakeSprite(std::move(img), "boss_tire");
}

// Paints the peel, a pale pith disc and ten wedges over it; the pith left uncovered forms the
// lines between the segments.
SpriteRef Orange() {
    Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
    const float r = W / 2 - 2;
    Art::FillCircle(img, C, r, Color::Hex(0xF57C00));
    Art::FillCircle(img, C, r - 10, Color::Hex(0xFFF3D6));
    for (int i = 0; i < 10; ++i) {  // segments
        // A segment has 0.628 radians, and trimming 0.03 from both sides leaves 0.06 between
        // neighbours. At the wedges' outer radius of 130 that is a gap of nearly 8 pixels,
        // narrowing towards the centre.
        const float a0 = static_cast<float>(i) * 2 * PI / 10 + 0.03f, a1 = a0 + 2 * PI / 10 - 0.06f;
        // The first point is the wedge's tip, 10 pixels out along its middle. The arc points
        // follow in order of angle, which gives a simple outline without crossings.
        std::vector<Vec2> wedge{C + Vec2{std::cos((a0 + a1) / 2), std::sin((a0 + a1) / 2)} * 10};
        for (int k = 0; k <= 8; ++k) {
            const float a = Lerp(a0, a1, static_cast<float>(k) / 8);
            wedge.push_back(C + Vec2{std::cos(a), std::sin(a)} * (r - 18));
        }
        // The gradient is centred on the wheel and not on the wedge, so the shades match from one
        // segment to the next.
        Art::FillPolygon(img, wedge, Art::RadialGradient(C, r, Color::Hex(0xFFB74D), Color::Hex(0xFF8F00)));
    }
    Art::FillCircle(img, C, 10, Color::Hex(0xFFF3D6));
    Lighting(img, C, r);
    return Art::MakeSprite(std::move(img), "boss_orange");
}

// A chocolate-glazed ring doughnut seen from above: dough rim, glaze with a wavy edge, a drizzle
// of white icing and the hole cut out, so the backdrop shows through it.
SpriteRef Donut() {
    Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
    const float r = W / 2 - 2;
    Art::FillCircle(img, C, r, Art::RadialGradient(C, r, Color::Hex(0xE8B070), Color::Hex(0xC07A3A)));
    std::vector<Vec2> glaze;
    for (int i = 0; i < 72; ++i) {
        const float a = static_cast<float>(i) * 2 * PI / 72;
        // The edge wobbles around radius 132 by at most 11, so it stays between 121 and 143 and
        // leaves at least 5 pixels of dough. The waves repeat 7 and 3 times per turn; whole
        // numbers are needed for the outline to close without a jump.
        const float rr = r - 16 + 7 * std::sin(a * 7) + 4 * std::sin(a * 3 + 1);
        glaze.push_back(C + Vec2{std::cos(a), std::sin(a)} * rr);
    }
    Art::FillPolygon(img, glaze, Art::RadialGradient(C + Vec2{-30, -30}, r * 1.3f, Color::Hex(0x7B4426), Color::Hex(0x3E1F10)));
    // The drizzle: a zigzag of icing across the glaze.
    for (int i = 0; i < 9; ++i) {
        // Strokes step 27 pixels from x = 40 to 283. Even ones run down and odd ones run up, so
        // the first ends at (67, 250), exactly where the second begins.
        const float x0 = C.x - 110 + static_cast<float>(i) * 27, x1 = x0 + 27;
        const float y0 = i % 2 == 0 ? C.y - 100 : C.y + 100, y1 = i % 2 == 0 ? C.y + 100 : C.y - 100;
        // d is the stroke's direction at length 1, and n is its normal at 3.5, which makes the
        // icing 7 pixels wide. The length cannot be zero because the ends are 27 apart in x.
        const Vec2 d = Vec2{x1 - x0, y1 - y0} * (1.0f / std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)));
        const Vec2 n{-d.y * 3.5f, d.x * 3.5f};
        // A stroke gets a scratch image of its own because it has to be clipped to a circle before
        // it reaches the doughnut.
        Image line = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
        Art::FillPolygon(line, {Vec2{x0, y0} + n, Vec2{x1, y1} + n, Vec2{x1, y1} - n, Vec2{x0, y0} - n}, Color::Hex(0xFFF6E8));
        // Only where the glaze is.
        for (int y = 0; y < WHEEL_PIXELS; ++y)
            for (int x = 0; x < WHEEL_PIXELS; ++x) {
                const Color c = Art::GetPixel(line, x, y);
                const Vec2 p{static_cast<float>(x) + 0.5f - C.x, static_cast<float>(y) + 0.5f - C.y};
                // Icing stops 122 pixels from the centre, measured at the pixel's middle, so the
                // strokes do not run over the dough rim. The scratch alpha serves as coverage,
                // which keeps the strokes' soft edges.
                if (c.a > 0 && std::sqrt(p.x * p.x + p.y * p.y) < r - 26) Art::Blend(img, x, y, Color{c.r, c.g, c.b, 1}, c.a);
            }
    }
    Lighting(img, C, r);
    // The hole comes after Lighting, whose translucent gradient would otherwise tint the cleared
    // pixels. This disc is 6 pixels larger than the cut, and what is left of it reads as the inner
    // wall.
    Art::FillCircle(img, C, 40, Color::Hex(0x9A5A28));
    Art::FillCircle(img, C, 34, Color::Clear());  // the hole
    return Art::MakeSprite(std::move(img), "boss_donut");
}

// Paints a darker edge, a noisy dough face and eleven chocolate chips placed by hand.
SpriteRef Cookie() {
    Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
    const float r = W / 2 - 2;
    Art::FillCircle(img, C, r, Color::Hex(0xB9783F));
    Art::FillCircle(img, C, r - 8, Art::Paint(Art::Shader([](Vec2 p) {
                        // One noise value moves the three channels together, red the most, so the
                        // dough varies in brightness but stays brown: 0 gives (0.84, 0.60, 0.33)
                        // and 1 gives (0.94, 0.68, 0.38). The division by 9 stretches the noise
                        // into patches several pixels wide.
                        const float n = Art::Noise(p / 9.0f, 77, 3);
                        return Color{0.84f + n * 0.1f, 0.6f + n * 0.08f, 0.33f + n * 0.05f, 1};
                    })));
    // Offsets from C; the loop bound of 11 has to follow the length of this list.
    const Vec2 chips[] = {{-70, -30}, {-20, -80}, {40, -50}, {80, 10}, {30, 40}, {-40, 60}, {-90, 40}, {0, 0}, {60, 80}, {-10, 100}, {100, -50}};
    for (int i = 0; i < 11; ++i) {
        const Vec2 c = C + chips[i];
        Art::FillPolygon(img, {c + Vec2{-9, 4}, c + Vec2{-3, -9}, c + Vec2{8, -5}, c + Vec2{9, 6}, c + Vec2{-1, 10}},
                         Color::Hex(0x3E2216));
    }
    Lighting(img, C, r);
    return Art::MakeSprite(std::move(img), "boss_cookie");
}

} // namespace

SpriteRef WoodWheel() {
    return Art::Cached("wood", [] { return WoodDisc("wood", Color::Hex(0xD9A066), Color::Hex(0x9C6334), Color::Hex(0x6E3F1C), 11); });
}

// Blue-stained boards across the wheel, held by an iron band: long grain, seams and knots, so it
// reads as another wood and not as the plain wheel tinted.
SpriteRef BlueWoodWheel() {
    return Art::Cached("blue_wood", [] {
        Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
        const float r = W / 2 - 2;
        Art::FillCircle(img, C, r, Color::Hex(0x1F3550));
        constexpr int BOARDS = 5;
        // Five boards share the inner diameter of 272 pixels, 54.4 each.
        const float board = (2 * (r - 12)) / BOARDS;
        for (int i = 0; i < BOARDS; ++i) {
            const float y0 = C.y - (r - 12) + board * static_cast<float>(i);
            // Multiplying the index by 3 shuffles the brightness, so neighbours differ clearly:
            // the boards get 0.90, 1.08, 0.96, 1.14 and 1.02 from top to bottom.
            const float k = 0.9f + 0.06f * static_cast<float>((i * 3) % BOARDS);
            // The first argument alternates between 2 and 5 and the seed is 40 + i, so adjacent
            // boards do not repeat the same grain.
            const Art::Paint grain = Art::Tinted(
                Art::PlankGrain(2 + static_cast<float>(i % 2) * 3, Color::Hex(0x8FBCE6), Color::Hex(0x35618F), 7, 40 + static_cast<std::uint32_t>(i)),
                Color{k, k, k, 1});
            // Each board is cut by the wheel's circle: paint it inside a disc clipped to its band.
            Image band = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
            Art::FillCircle(band, C, r - 12, grain);
            for (int y = 0; y < WHEEL_PIXELS; ++y)
                for (int x = 0; x < WHEEL_PIXELS; ++x) {
                    const float py = static_cast<float>(y) + 0.5f;
                    // Leaves out 1.5 pixels at both long sides of a board. Two neighbours together
                    // leave a 3 pixel seam in which the dark base disc shows.
                    if (py < y0 + 1.5f || py > y0 + board - 1.5f) continue;
                    const Color c = Art::GetPixel(band, x, y);
                    // Blending by the disc's own alpha keeps its smooth rim where the circle cuts
                    // the board.
                    if (c.a > 0) Art::Blend(img, x, y, Color{c.r, c.g, c.b, 1}, c.a);
                }
        }
        // Knots.
        const Vec2 knots[] = {{-52, -70}, {60, -8}, {-18, 66}, {72, 84}};
        for (int i = 0; i < 4; ++i) {
            Art::FillEllipse(img, C + knots[i], {13, 8}, Color::Hex(0x2B4C73));
            Art::FillEllipse(img, C + knots[i], {7, 4}, Color::Hex(0x1C3452));
        }
        // The iron band with rivets.
        Art::FillRing(img, C, r - 13, r, Art::LinearGradient({0, 0}, {0, W}, Color::Hex(0x607D99), Color::Hex(0x2C3E55)));
        for (int i = 0; i < 16; ++i) {
            // Rivets stand 22.5 degrees apart at radius 141.5, the middle of the band that runs
            // from 135 to 148.
            const float a = static_cast<float>(i) * 2 * PI / 16;
            Art::FillCircle(img, C + Vec2{std::cos(a), std::sin(a)} * (r - 6.5f), 3, Color::Hex(0xC9D6E3));
        }
        Art::FillCircle(img, C, 10, Color::Hex(0x5A7894));
        Art::FillCircle(img, C, 5, Color::Hex(0x2C3E55));
        Lighting(img, C, r);
        return Art::MakeSprite(std::move(img), "blue_wood");
    });
}

// These names must stay in step with the comparisons in BossWheel: a name added here alone passes
// IsBossLook but is painted as dark wood.
const std::vector<std::string>& BossLooks() {
    static const std::vector<std::string> looks{"cheese", "tire", "orange", "donut", "cookie"};
    return looks;
}

// Compares the exact text, so a different letter case does not count as a boss look.
bool IsBossLook(const std::string& look) {
    for (auto& l : BossLooks())
        if (l == look) return true;
    return false;
}

// The look is part of the cache key, so an unknown look gets an entry of its own holding the dark
// wheel.
SpriteRef BossWheel(const std::string& look) {
    // The painter holds look by reference, so it has to run within this call and must not be kept
    // for later.
    return Art::Cached("boss_" + look, [&]() -> SpriteRef {
        if (look == "cheese") return Cheese();
        if (look == "tire") return Tire();
        if (look == "orange") return Orange();
        if (look == "donut") return Donut();
        if (look == "cookie") return Cookie();
        return WoodDisc("boss_dark_wood", Color::Hex(0x8D6E63), Color::Hex(0x4E342E), Color::Hex(0x3E2723), 31);
    });
}

// Drawn point up on 40 x 150 pixels. The guard is painted after the blade and overlaps its last 2
// pixels, and the handle starts where the guard ends at y = 88, so no gap opens between the parts.
SpriteRef Knife() {
    return Art::Cached("knife", [] {
        Image img = Art::NewImage(40, 150);
        // Blade: steel, pointed at the top, with a bright edge.
        Art::FillPolygon(img, {{20, 1}, {33, 22}, {33, 80}, {7, 80}, {7, 22}},
                         Art::LinearGradient({7, 0}, {33, 0}, Color::Hex(0xF2F5F8), Color::Hex(0x9AA4AE)));
        // A translucent white strip beside the middle line, narrowing into the tip, lets the steel
        // gradient shine through as a ridge of light.
        Art::FillPolygon(img, {{20, 1}, {22, 4}, {22, 80}, {20, 80}}, Color{1, 1, 1, 0.6f});
        // Guard and handle.
        Art::FillRoundedRect(img, {3, 78}, {37, 88}, 4, Color::Hex(0x424242));
        Art::FillRoundedRect(img, {9, 88}, {31, 146}, 7, Art::PlankGrain(90, Color::Hex(0x8D5A2B), Color::Hex(0x5D3A1A), 4, 5));
        Art::FillCircle(img, {20, 104}, 3, Color::Hex(0xD7CCC8));
        Art::FillCircle(img, {20, 128}, 3, Color::Hex(0xD7CCC8));
        return Art::MakeSprite(std::move(img), "knife");
    });
}

SpriteRef Apple() {
    return Art::Cached("apple", [] {
        Image img = Art::NewImage(56, 56);
        // The centre lies 3 pixels below the picture's middle to make room for the stalk and leaf.
        // AppleHalf repeats this centre, so change both together.
        const Vec2 c{28, 31};
        // Two discs shifted 6 pixels sideways widen the fruit to 25 pixels either side of the
        // centre, against 21 for the shaded disc laid over them.
        Art::FillCircle(img, c + Vec2{-6, 0}, 19, Color::Hex(0xD32F2F));
        Art::FillCircle(img, c + Vec2{6, 0}, 19, Color::Hex(0xD32F2F));
        Art::FillCircle(img, c, 21, Art::RadialGradient(c + Vec2{-7, -7}, 26, Color::Hex(0xFF6659), Color::Hex(0xB71C1C)));
        Art::FillEllipse(img, c + Vec2{-9, -9}, {5, 3}, Color{1, 1, 1, 0.55f});
        Art::FillRoundedRect(img, {26, 3}, {30, 14}, 2, Color::Hex(0x5D4037));
        Art::FillEllipse(img, {37, 8}, {8, 4}, Color::Hex(0x43A047));
        return Art::MakeSprite(std::move(img), "apple");
    });
}

SpriteRef Spark() {
    return Art::Cached("spark", [] {
        Image img = Art::NewImage(16, 16);
        Art::FillPolygon(img, {{8, 0}, {10, 6}, {16, 8}, {10, 10}, {8, 16}, {6, 10}, {0, 8}, {6, 6}}, Color::White());
        return Art::MakeSprite(std::move(img), "spark");
    });
}

SpriteRef WoodChip() {
    return Art::Cached("wood_chip", [] {
        Image img = Art::NewImage(24, 16);
        // The same five corners appear in BlueWoodChip and MaterialChip; a new outline has to be
        // made in all three to keep the pieces alike.
        Art::FillPolygon(img, {{1, 9}, {7, 1}, {22, 4}, {20, 14}, {6, 15}},
                         Art::PlankGrain(10, Color::Hex(0xD9A066), Color::Hex(0x8D5524), 3, 9));
        return Art::MakeSprite(std::move(img), "wood_chip");
    });
}

SpriteRef BlueWoodChip() {
    return Art::Cached("blue_wood_chip", [] {
        Image img = Art::NewImage(24, 16);
        Art::FillPolygon(img, {{1, 9}, {7, 1}, {22, 4}, {20, 14}, {6, 15}},
                         Art::PlankGrain(10, Color::Hex(0x90C2F0), Color::Hex(0x35608F), 3, 19));
        return Art::MakeSprite(std::move(img), "blue_wood_chip");
    });
}

SpriteRef Juice() {
    return Art::Cached("juice", [] {
        Image img = Art::NewImage(16, 16);
        Art::FillCircle(img, {8, 8}, 7, Art::RadialGradient({6, 6}, 9, Color::Hex(0xFFF59D), Color::Hex(0xFFE082)));
        return Art::MakeSprite(std::move(img), "juice");
    });
}

// Blade, guard and handle meet at y = 32 and y = 36 without gaps. White paint lets a multiplying
// tint come out as the tint colour itself.
SpriteRef CounterIcon() {
    return Art::Cached("counter_icon", [] {
        Image img = Art::NewImage(20, 60);
        Art::FillPolygon(img, {{10, 1}, {16, 10}, {16, 32}, {4, 32}, {4, 10}}, Color::White());
        Art::FillRoundedRect(img, {2, 32}, {18, 36}, 2, Color::White());
        Art::FillRoundedRect(img, {5, 36}, {15, 59}, 3, Color::White());
        return Art::MakeSprite(std::move(img), "counter_icon");
    });
}

SpriteRef StageIcon() {
    return Art::Cached("stage_icon", [] {
        Image img = Art::NewImage(32, 32);
        Art::FillCircle(img, {16, 16}, 14, Color::White());
        return Art::MakeSprite(std::move(img), "stage_icon");
    });
}

// Lays down the white shapes first and cuts afterwards; a white fill placed after the cuts would
// close the eyes or teeth again.
SpriteRef BossIcon() {
    return Art::Cached("boss_icon", [] {
        Image img = Art::NewImage(64, 64);
        // A horned head with a jaw; the eyes and the teeth gaps are cut out.
        Art::FillPolygon(img, {{10, 4}, {22, 20}, {12, 26}}, Color::White());
        Art::FillPolygon(img, {{54, 4}, {42, 20}, {52, 26}}, Color::White());
        Art::FillCircle(img, {32, 30}, 21, Color::White());
        Art::FillRoundedRect(img, {19, 40}, {45, 59}, 5, Color::White());
        // The eyes mirror each other about x = 32: a corner at x = 20 here has its partner at 44
        // in the next shape.
        Art::FillPolygon(img, {{20, 26}, {30, 31}, {27, 37}, {19, 34}}, Color::Clear());
        Art::FillPolygon(img, {{44, 26}, {34, 31}, {37, 37}, {45, 34}}, Color::Clear());
        Art::FillPolygon(img, {{32, 40}, {35, 45}, {29, 45}}, Color::Clear());
        for (int i = 0; i < 3; ++i) {
            // The gaps start at x = 26.5, 32 and 37.5, are 1.6 wide and run down to the jaw's
            // lower edge at y = 59, so they open at the bottom.
            const float x = 26.5f + static_cast<float>(i) * 5.5f;
            Art::FillRect(img, {x, 50}, {x + 1.6f, 59}, Color::Clear());
        }
        return Art::MakeSprite(std::move(img), "boss_icon");
    });
}

SpriteRef Glow() {
    return Art::Cached("glow", [] {
        Image img = Art::NewImage(200, 200);
        // Alpha falls to zero at radius 100, one pixel beyond the disc, so the light fades out
        // without a visible rim.
        Art::FillCircle(img, {100, 100}, 99, Art::RadialGradient({100, 100}, 100, Color{1, 0.95f, 0.7f, 0.7f}, Color{1, 0.8f, 0.3f, 0}));
        return Art::MakeSprite(std::move(img), "glow");
    });
}

SpriteRef AppleHalf(bool left) {
    // Left and right need separate keys, or the second request would get back the half painted
    // first.
    return Art::Cached(left ? "apple_half_left" : "apple_half_right", [left] {
        // The picture keeps the whole apple's size even though half of it is cleared, so both
        // halves line up with the uncut fruit. The cut at x = 28 passes through its centre.
        Image img = Art::NewImage(56, 56);
        const Vec2 c{28, 31};
        Art::FillCircle(img, c, 21, Art::RadialGradient(c + Vec2{-7, -7}, 26, Color::Hex(0xFF6659), Color::Hex(0xB71C1C)));
        Art::FillEllipse(img, c, {16, 18}, Color::Hex(0xFFF3D6));  // the flesh of the cut
        Art::FillEllipse(img, c + Vec2{0, 2}, {3, 5}, Color::Hex(0x5D4037));
        // Keep one half: cut the other away.
        if (left)
            Art::FillRect(img, {28, 0}, {56, 56}, Color::Clear());
        else
            Art::FillRect(img, {0, 0}, {28, 56}, Color::Clear());
        return Art::MakeSprite(std::move(img), left ? "apple_half_left" : "apple_half_right");
    });
}

SpriteRef WheelFlash() {
    return Art::Cached("wheel_flash", [] {
        Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
        // Uses the wheels' own radius of 148, so the flash covers a wheel up to its edge without
        // spilling over.
        Art::FillCircle(img, C, W / 2 - 2, Art::RadialGradient(C, W / 2, Color::White(), Color{1, 1, 1, 0.55f}));
        return Art::MakeSprite(std::move(img), "wheel_flash");
    });
}

SpriteRef Trail() {
    return Art::Cached("trail", [] {
        Image img = Art::NewImage(24, 160);
        // The corner radius of 8 is half the 16 pixel width, which turns the ends into half
        // circles.
        Art::FillRoundedRect(img, {4, 0}, {20, 160}, 8, Art::LinearGradient({0, 0}, {0, 160}, Color{1, 1, 1, 0.75f}, Color{1, 1, 1, 0}));
        return Art::MakeSprite(std::move(img), "trail", {0.5f, 1});
    });
}

SpriteRef MaterialChip(const std::string& look) {
    return Art::Cached("chip_" + look, [&]() -> SpriteRef {
        Image img = Art::NewImage(24, 16);
        const std::vector<Vec2> chip{{1, 9}, {7, 1}, {22, 4}, {20, 14}, {6, 15}};
        if (look == "cheese") {
            Art::FillPolygon(img, {{2, 14}, {12, 1}, {22, 14}}, Art::LinearGradient({0, 0}, {0, 16}, Color::Hex(0xFFE27A), Color::Hex(0xE8A317)));
        } else if (look == "tire") {
            Art::FillRoundedRect(img, {3, 3}, {21, 13}, 3, Color::Hex(0x2A2A2D));
            Art::FillRect(img, {6, 3}, {9, 13}, Color::Hex(0x46464A));
        } else if (look == "orange") {
            Art::FillCircle(img, {12, 8}, 7, Art::RadialGradient({10, 6}, 9, Color::Hex(0xFFD180), Color::Hex(0xFF8F00)));
        } else if (look == "cookie") {
            Art::FillPolygon(img, chip, Color::Hex(0xD49A55));
            Art::FillCircle(img, {13, 8}, 3, Color::Hex(0x3E2216));
        } else if (look == "donut") {
            Art::FillPolygon(img, chip, Color::Hex(0xE0A062));
            Art::FillPolygon(img, {{1, 9}, {7, 1}, {22, 4}, {16, 8}}, Color::Hex(0x5A2E16));
        } else {
            // The wood chip's sprite is also stored under this look's key. This enters Art::Cached
            // a second time while the outer painter is still running, so the cache must allow
            // nested calls.
            return WoodChip();
        }
        return Art::MakeSprite(std::move(img), "chip_" + look);
    });
}

SpriteRef Background() {
    return Art::Cached("background", [] {
        // The stage's backdrop: lighter behind the wheel (84 pixels from the top), darkening to the
        // colour of the bars right at the stage's edges, so a letterboxed stage shows no seam.
        Image img = Art::NewImage(135, 240);
        const Vec2 c{67.5f, 84};
        Art::FillRect(img, {0, 0}, {135, 240}, Art::Paint(Art::Shader([c](Vec2 p) {
                          // Scales the offset so that 1 means the stage's edge on every side: 67.5
                          // pixels to the left and right, 84 upwards and 156 downwards.
                          const Vec2 d{(p.x - c.x) / 67.5f, (p.y - c.y) / (p.y < c.y ? 84.0f : 156.0f)};
                          // The factor 1.02 completes the fade slightly inside the edge. The
                          // outermost pixel's middle is at 67 / 67.5 = 0.993, which becomes 1.012
                          // and is clamped to 1, so the border has exactly the bars' colour.
                          const float t = std::clamp(std::sqrt(d.x * d.x + d.y * d.y) * 1.02f, 0.0f, 1.0f);
                          const Color in = Color::Hex(0x3A4578), out = BACKDROP_COLOR;
                          // Eases the blend so it starts and ends flat, which avoids a visible
                          // ring: t = 0.25 gives 0.16 and t = 0.5 gives 0.5.
                          const float e = t * t * (3 - 2 * t);
                          return Color{Lerp(in.r, out.r, e), Lerp(in.g, out.g, e), Lerp(in.b, out.b, e), 1};
                      })));
        // At 24 pixels per world unit the 135 x 240 picture covers 5.625 x 10 units.
        return Art::MakeSprite(std::move(img), "background", {0.5f, 0.5f}, 24);
    });
}

SpriteRef PatternMark() {
    return Art::Cached("pattern_mark", [] {
        Image img = Art::NewImage(48, 48);
        Art::FillPolygon(img, {{24, 1}, {47, 24}, {24, 47}, {1, 24}}, Color{1, 1, 1, 0.07f});
        return Art::MakeSprite(std::move(img), "pattern_mark");
    });
}

namespace {

// Draws `sprite` scaled to `height` pixels, centred on `center` and turned by `degrees`, sampling
// the source at the nearest pixel of a 4x4 grid per destination pixel (smooth enough for an icon).
void Stamp(Image& out, const Sprite& sprite, Vec2 center, float height, float degrees) {
    const Image& src = *sprite.image;
    const float scale = height / static_cast<float>(src.height);
    const float w = static_cast<float>(src.width) * scale;
    const float rad = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(rad), s = std::sin(rad);
    // Half the diagonal of the scaled sprite plus one pixel bounds it at any angle. The loops
    // visit that square, clipped to the destination, so a sprite partly outside the picture is cut
    // off.
    const float reach = std::sqrt(w * w + height * height) / 2 + 1;
    for (int y = std::max(0, int(center.y - reach)); y < std::min(out.height, int(center.y + reach) + 1); ++y)
        for (int x = std::max(0, int(center.x - reach)); x < std::min(out.width, int(center.x + reach) + 1); ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float dx = x + (sx + 0.5f) / 4 - center.x, dy = y + (sy + 0.5f) / 4 - center.y;
                    // Into the sprite's frame (turned back), then into its pixels.
                    const float u = (c * dx + s * dy) / scale + src.width / 2.0f;
                    // With u above, this is the inverse rotation, so positive degrees turn the
                    // sprite clockwise on screen.
                    const float v = (-s * dx + c * dy) / scale + src.height / 2.0f;
                    // Samples beyond the source add nothing but still count in the division by 16,
                    // which softens the sprite's outer edges.
                    if (u < 0 || v < 0 || u >= src.width || v >= src.height) continue;
                    const Color p = Art::GetPixel(src, int(u), int(v));
                    // Colours are summed weighted by alpha, so the hidden colour of clear pixels
                    // does not bleed into the edges.
                    r += p.r * p.a;
                    g += p.g * p.a;
                    b += p.b * p.a;
                    a += p.a;
                }
            if (a <= 0) continue;
            // Dividing by the summed alpha restores the plain colour, and a / 16 is the average
            // coverage: 8 opaque samples of 16 blend at 0.5.
            Art::Blend(out, x, y, Color{r / a, g / a, b / a, 1}, a / 16);
        }
}

} // namespace

Image AppIcon(int size) {
    const float n = static_cast<float>(size);
    Image icon = Art::NewImage(size, size);
    Art::FillRoundedRect(icon, {0, 0}, {n, n}, n * 0.18f,
                         Art::LinearGradient({0, 0}, {0, n}, Color::Hex(0x3A4E8C), Color::Hex(0x1B2447)));
    // The same angle moves a knife sideways and tilts it, so the three fan out: at 35 degrees the
    // shift is about 0.19 of the size to the right.
    for (float angle : {-35.0f, 0.0f, 35.0f})
        Stamp(icon, *Knife(), {n / 2 + std::sin(angle * 3.14159265f / 180) * n * 0.33f, n * 0.78f}, n * 0.42f, angle);
    // The wheel must come last to hide the blade tips. At size 256 it reaches down to about y =
    // 187 while the middle knife's tip is at 146, so that blade looks stuck in.
    Stamp(icon, *WoodWheel(), {n / 2, n * 0.42f}, n * 0.62f, 0);
    return icon;
}

} // namespace skewer::GameArt
