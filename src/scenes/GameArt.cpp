#include "scenes/GameArt.hpp"

#include <cmath>
#include <functional>
#include <map>

#include "platform/Art.hpp"

namespace skewer::GameArt {
namespace {

constexpr float W = static_cast<float>(WHEEL_PIXELS);
const Vec2 C{W / 2, W / 2};

// Builds a sprite once and keeps it for the life of the process.
SpriteRef Cached(const std::string& key, const std::function<SpriteRef()>& make) {
    static std::map<std::string, SpriteRef> cache;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    SpriteRef s = make();
    cache.emplace(key, s);
    return s;
}

Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// A lit disc: a soft highlight up-left and a darker edge, over whatever was painted.
void Lighting(Image& img, Vec2 c, float r) {
    Art::FillCircle(img, c, r, Art::RadialGradient(c + Vec2{-r * 0.35f, -r * 0.35f}, r * 1.6f,
                                                   Color{1, 1, 1, 0.16f}, Color{0, 0, 0, 0.22f}));
}

SpriteRef WoodDisc(const char* name, Color light, Color dark, Color rim, std::uint32_t seed) {
    Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
    const float r = W / 2 - 2;
    Art::FillCircle(img, C, r, rim);
    Art::FillCircle(img, C, r - 12, Art::WoodGrain(C, light, dark, 13, seed));
    Art::FillRing(img, C, r - 14, r - 11, Shade(rim, 0.8f));
    Art::FillCircle(img, C, 9, Shade(dark, 0.85f));
    // Cracks from the centre.
    for (int i = 0; i < 5; ++i) {
        const float a = static_cast<float>(i) * 1.3f + 0.4f;
        const Vec2 d{std::cos(a), std::sin(a)};
        const Vec2 n{-d.y, d.x};
        const float from = 30 + static_cast<float>(i % 3) * 18, to = from + 30 + static_cast<float>(i % 2) * 25;
        Art::FillPolygon(img, {C + d * from + n * 1.5f, C + d * to, C + d * from - n * 1.5f}, Shade(dark, 0.7f));
    }
    Lighting(img, C, r);
    return Art::MakeSprite(std::move(img), name);
}

SpriteRef Cheese() {
    Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
    const float r = W / 2 - 2;
    Art::FillCircle(img, C, r, Color::Hex(0xE8A317));
    Art::FillCircle(img, C, r - 10, Art::RadialGradient(C, r, Color::Hex(0xFFE27A), Color::Hex(0xF7C948)));
    const Vec2 holes[] = {{-60, -40}, {35, -70}, {70, 20}, {-20, 55}, {-85, 35}, {15, 5}, {55, 85}, {-45, -95}, {95, -35}};
    const float sizes[] = {18, 12, 20, 15, 9, 11, 8, 10, 7};
    for (int i = 0; i < 9; ++i) {
        Art::FillCircle(img, C + holes[i], sizes[i], Color::Hex(0xD9A21B));
        Art::FillCircle(img, C + holes[i] + Vec2{2, 2}, sizes[i] * 0.8f, Color::Hex(0xC48A0E));
    }
    Lighting(img, C, r);
    return Art::MakeSprite(std::move(img), "boss_cheese");
}

SpriteRef Tire() {
    Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
    const float r = W / 2 - 2;
    Art::FillCircle(img, C, r, Color::Hex(0x1C1C1E));
    for (int i = 0; i < 36; ++i) {  // tread blocks
        const float a = static_cast<float>(i) * 2 * PI / 36;
        const Vec2 d{std::cos(a), std::sin(a)}, n{-d.y, d.x};
        Art::FillPolygon(img, {C + d * (r - 1) + n * 6, C + d * (r - 1) - n * 6, C + d * (r - 16) - n * 4, C + d * (r - 16) + n * 4},
                         Color::Hex(0x3A3A3D));
    }
    Art::FillRing(img, C, r - 40, r - 22, Color::Hex(0x2A2A2D));
    Art::FillCircle(img, C, r - 42, Art::RadialGradient(C, r - 42, Color::Hex(0xD8DCE0), Color::Hex(0x8A9097)));
    for (int i = 0; i < 5; ++i) {
        const float a = static_cast<float>(i) * 2 * PI / 5;
        Art::FillCircle(img, C + Vec2{std::cos(a), std::sin(a)} * 40, 9, Color::Hex(0x50565C));
    }
    Art::FillCircle(img, C, 16, Color::Hex(0x6B7178));
    Lighting(img, C, r);
    return Art::MakeSprite(std::move(img), "boss_tire");
}

SpriteRef Orange() {
    Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
    const float r = W / 2 - 2;
    Art::FillCircle(img, C, r, Color::Hex(0xF57C00));
    Art::FillCircle(img, C, r - 10, Color::Hex(0xFFF3D6));
    for (int i = 0; i < 10; ++i) {  // segments
        const float a0 = static_cast<float>(i) * 2 * PI / 10 + 0.03f, a1 = a0 + 2 * PI / 10 - 0.06f;
        std::vector<Vec2> wedge{C + Vec2{std::cos((a0 + a1) / 2), std::sin((a0 + a1) / 2)} * 10};
        for (int k = 0; k <= 8; ++k) {
            const float a = Lerp(a0, a1, static_cast<float>(k) / 8);
            wedge.push_back(C + Vec2{std::cos(a), std::sin(a)} * (r - 18));
        }
        Art::FillPolygon(img, wedge, Art::RadialGradient(C, r, Color::Hex(0xFFB74D), Color::Hex(0xFF8F00)));
    }
    Art::FillCircle(img, C, 10, Color::Hex(0xFFF3D6));
    Lighting(img, C, r);
    return Art::MakeSprite(std::move(img), "boss_orange");
}

SpriteRef Shield() {
    Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
    const float r = W / 2 - 2;
    Art::FillCircle(img, C, r, Color::Hex(0x9E9E9E));
    Art::FillCircle(img, C, r - 8, Color::Hex(0xC62828));
    Art::FillCircle(img, C, r - 36, Color::Hex(0xF5F5F5));
    Art::FillCircle(img, C, r - 62, Color::Hex(0xC62828));
    Art::FillCircle(img, C, r - 88, Color::Hex(0x1565C0));
    std::vector<Vec2> star;
    for (int i = 0; i < 10; ++i) {
        const float a = -PI / 2 + static_cast<float>(i) * PI / 5;
        const float rr = i % 2 == 0 ? 50.0f : 20.0f;
        star.push_back(C + Vec2{std::cos(a), std::sin(a)} * rr);
    }
    Art::FillPolygon(img, star, Color::Hex(0xF5F5F5));
    for (int i = 0; i < 12; ++i) {  // rivets
        const float a = static_cast<float>(i) * 2 * PI / 12;
        Art::FillCircle(img, C + Vec2{std::cos(a), std::sin(a)} * (r - 4), 3, Color::Hex(0x616161));
    }
    Lighting(img, C, r);
    return Art::MakeSprite(std::move(img), "boss_shield");
}

SpriteRef Cookie() {
    Image img = Art::NewImage(WHEEL_PIXELS, WHEEL_PIXELS);
    const float r = W / 2 - 2;
    Art::FillCircle(img, C, r, Color::Hex(0xB9783F));
    Art::FillCircle(img, C, r - 8, Art::Paint(Art::Shader([](Vec2 p) {
                        const float n = Art::Noise(p / 9.0f, 77, 3);
                        return Color{0.84f + n * 0.1f, 0.6f + n * 0.08f, 0.33f + n * 0.05f, 1};
                    })));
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
    return Cached("wood", [] { return WoodDisc("wood", Color::Hex(0xD9A066), Color::Hex(0x9C6334), Color::Hex(0x6E3F1C), 11); });
}

SpriteRef BlueWoodWheel() {
    return Cached("blue_wood",
                  [] { return WoodDisc("blue_wood", Color::Hex(0x7FB2E5), Color::Hex(0x3F6EA8), Color::Hex(0x244873), 23); });
}

const std::vector<std::string>& BossLooks() {
    static const std::vector<std::string> looks{"cheese", "tire", "orange", "shield", "cookie"};
    return looks;
}

bool IsBossLook(const std::string& look) {
    for (auto& l : BossLooks())
        if (l == look) return true;
    return false;
}

SpriteRef BossWheel(const std::string& look) {
    return Cached("boss_" + look, [&]() -> SpriteRef {
        if (look == "cheese") return Cheese();
        if (look == "tire") return Tire();
        if (look == "orange") return Orange();
        if (look == "shield") return Shield();
        if (look == "cookie") return Cookie();
        return WoodDisc("boss_dark_wood", Color::Hex(0x8D6E63), Color::Hex(0x4E342E), Color::Hex(0x3E2723), 31);
    });
}

SpriteRef Knife() {
    return Cached("knife", [] {
        Image img = Art::NewImage(40, 150);
        // Blade: steel, pointed at the top, with a bright edge.
        Art::FillPolygon(img, {{20, 1}, {33, 22}, {33, 80}, {7, 80}, {7, 22}},
                         Art::LinearGradient({7, 0}, {33, 0}, Color::Hex(0xF2F5F8), Color::Hex(0x9AA4AE)));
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
    return Cached("apple", [] {
        Image img = Art::NewImage(56, 56);
        const Vec2 c{28, 31};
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
    return Cached("spark", [] {
        Image img = Art::NewImage(16, 16);
        Art::FillPolygon(img, {{8, 0}, {10, 6}, {16, 8}, {10, 10}, {8, 16}, {6, 10}, {0, 8}, {6, 6}}, Color::White());
        return Art::MakeSprite(std::move(img), "spark");
    });
}

SpriteRef WoodChip() {
    return Cached("wood_chip", [] {
        Image img = Art::NewImage(24, 16);
        Art::FillPolygon(img, {{1, 9}, {7, 1}, {22, 4}, {20, 14}, {6, 15}},
                         Art::PlankGrain(10, Color::Hex(0xD9A066), Color::Hex(0x8D5524), 3, 9));
        return Art::MakeSprite(std::move(img), "wood_chip");
    });
}

SpriteRef BlueWoodChip() {
    return Cached("blue_wood_chip", [] {
        Image img = Art::NewImage(24, 16);
        Art::FillPolygon(img, {{1, 9}, {7, 1}, {22, 4}, {20, 14}, {6, 15}},
                         Art::PlankGrain(10, Color::Hex(0x90C2F0), Color::Hex(0x35608F), 3, 19));
        return Art::MakeSprite(std::move(img), "blue_wood_chip");
    });
}

SpriteRef Juice() {
    return Cached("juice", [] {
        Image img = Art::NewImage(16, 16);
        Art::FillCircle(img, {8, 8}, 7, Art::RadialGradient({6, 6}, 9, Color::Hex(0xFFF59D), Color::Hex(0xFFE082)));
        return Art::MakeSprite(std::move(img), "juice");
    });
}

SpriteRef CounterIcon() {
    return Cached("counter_icon", [] {
        Image img = Art::NewImage(20, 60);
        Art::FillPolygon(img, {{10, 1}, {16, 10}, {16, 32}, {4, 32}, {4, 10}}, Color::White());
        Art::FillRoundedRect(img, {2, 32}, {18, 36}, 2, Color::White());
        Art::FillRoundedRect(img, {5, 36}, {15, 59}, 3, Color::White());
        return Art::MakeSprite(std::move(img), "counter_icon");
    });
}

SpriteRef StageIcon() {
    return Cached("stage_icon", [] {
        Image img = Art::NewImage(32, 32);
        Art::FillCircle(img, {16, 16}, 14, Color::White());
        return Art::MakeSprite(std::move(img), "stage_icon");
    });
}

SpriteRef BossIcon() {
    return Cached("boss_icon", [] {
        Image img = Art::NewImage(40, 40);
        Art::FillCircle(img, {20, 18}, 15, Color::White());
        Art::FillRoundedRect(img, {12, 26}, {28, 37}, 3, Color::White());
        Art::FillCircle(img, {14, 18}, 4, Color::Clear());
        Art::FillCircle(img, {26, 18}, 4, Color::Clear());
        return Art::MakeSprite(std::move(img), "boss_icon");
    });
}

SpriteRef Ring() {
    return Cached("ring", [] {
        Image img = Art::NewImage(200, 200);
        Art::FillRing(img, {100, 100}, 84, 98, Color::White());
        return Art::MakeSprite(std::move(img), "ring");
    });
}

SpriteRef Glow() {
    return Cached("glow", [] {
        Image img = Art::NewImage(200, 200);
        Art::FillCircle(img, {100, 100}, 99, Art::RadialGradient({100, 100}, 100, Color{1, 0.95f, 0.7f, 0.7f}, Color{1, 0.8f, 0.3f, 0}));
        return Art::MakeSprite(std::move(img), "glow");
    });
}

SpriteRef Panel() {
    return Cached("panel", [] {
        Image img = Art::NewImage(64, 64);
        Art::FillRoundedRect(img, {0, 0}, {64, 64}, 16, Color::White());
        return Art::MakeSprite(std::move(img), "panel");
    });
}

SpriteRef Button() {
    return Cached("button", [] {
        Image img = Art::NewImage(64, 64);
        Art::FillRoundedRect(img, {0, 0}, {64, 64}, 26, Color::White());
        return Art::MakeSprite(std::move(img), "button");
    });
}

} // namespace skewer::GameArt
