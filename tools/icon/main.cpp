// skewer-icon FILE [SIZE]: paints the game's desktop icon (a wheel with knives in it) and writes it
// as a PNG. The icon is made at build time from the game's own procedural art, so the repository
// carries no binary picture.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/render/Art.hpp"
#include "scenes/GameArt.hpp"

using namespace skewer;

namespace {

// Draws `sprite` scaled to `height` pixels, centred on `center` and turned by `degrees`, sampling
// the source at the nearest pixel of a 4x4 grid per destination pixel (smooth enough for an icon).
void Stamp(Image& out, const Sprite& sprite, Vec2 center, float height, float degrees) {
    const Image& src = *sprite.image;
    const float scale = height / static_cast<float>(src.height);
    const float w = static_cast<float>(src.width) * scale;
    const float rad = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(rad), s = std::sin(rad);
    const float reach = std::sqrt(w * w + height * height) / 2 + 1;
    for (int y = std::max(0, int(center.y - reach)); y < std::min(out.height, int(center.y + reach) + 1); ++y)
        for (int x = std::max(0, int(center.x - reach)); x < std::min(out.width, int(center.x + reach) + 1); ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float dx = x + (sx + 0.5f) / 4 - center.x, dy = y + (sy + 0.5f) / 4 - center.y;
                    // Into the sprite's frame (turned back), then into its pixels.
                    const float u = (c * dx + s * dy) / scale + src.width / 2.0f;
                    const float v = (-s * dx + c * dy) / scale + src.height / 2.0f;
                    if (u < 0 || v < 0 || u >= src.width || v >= src.height) continue;
                    const Color p = Art::GetPixel(src, int(u), int(v));
                    r += p.r * p.a;
                    g += p.g * p.a;
                    b += p.b * p.a;
                    a += p.a;
                }
            if (a <= 0) continue;
            Art::Blend(out, x, y, Color{r / a, g / a, b / a, 1}, a / 16);
        }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: skewer-icon FILE [SIZE]\n");
        return 2;
    }
    const int size = argc > 2 ? std::clamp(std::atoi(argv[2]), 16, 1024) : 256;
    const float n = static_cast<float>(size);
    Image icon = Art::NewImage(size, size);
    Art::FillRoundedRect(icon, {0, 0}, {n, n}, n * 0.18f,
                         Art::LinearGradient({0, 0}, {0, n}, Color::Hex(0x3A4E8C), Color::Hex(0x1B2447)));
    for (float angle : {-35.0f, 0.0f, 35.0f})
        Stamp(icon, *GameArt::Knife(), {n / 2 + std::sin(angle * 3.14159265f / 180) * n * 0.33f, n * 0.78f}, n * 0.42f, angle);
    Stamp(icon, *GameArt::WoodWheel(), {n / 2, n * 0.42f}, n * 0.62f, 0);

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), size, size, 32, size * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface || IMG_SavePNG(surface, argv[1]) != 0) {
        std::fprintf(stderr, "skewer-icon: cannot write %s: %s\n", argv[1], SDL_GetError());
        return 1;
    }
    SDL_FreeSurface(surface);
    return 0;
}
