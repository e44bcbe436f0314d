#pragma once
// Procedural pictures. The game's wheels, knives, apples, particles and icons are painted from
// code at start-up with these shapes, so the repository carries no binary art.
//
// Coordinates are image pixels: x to the right, y down, (0, 0) the top-left corner of the top-left
// pixel, so pixel (i, j) has its centre at (i + 0.5, j + 0.5). Shapes have anti-aliased edges
// (coverage from the distance to the edge over one pixel) and are painted source-over with
// straight alpha. A paint whose alpha is 0 cuts out instead: it clears what lies under the shape
// (eyes in a face, holes in a wheel).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/DrawList.hpp"
#include "types/Math.hpp"

namespace skewer {

class Art {
public:
    // What fills a shape: one colour, or a colour per pixel (gradients, grain).
    using Shader = std::function<Color(Vec2 pixel)>;
    class Paint {
    public:
        Paint(Color color) : color_(color) {}
        Paint(Shader shader) : shader_(std::move(shader)) {}
        Color At(Vec2 pixel) const { return shader_ ? shader_(pixel) : color_; }

    private:
        Color color_;
        Shader shader_;
    };

    static Image NewImage(int width, int height, Color fill = Color::Clear());

    static void FillRect(Image& image, Vec2 min, Vec2 max, const Paint& paint);
    static void FillRoundedRect(Image& image, Vec2 min, Vec2 max, float cornerRadius, const Paint& paint);
    static void FillCircle(Image& image, Vec2 center, float radius, const Paint& paint);
    static void FillEllipse(Image& image, Vec2 center, Vec2 radii, const Paint& paint);
    // The band between two radii.
    static void FillRing(Image& image, Vec2 center, float innerRadius, float outerRadius, const Paint& paint);
    // A simple polygon (convex or not, either winding), inside by the even-odd rule.
    static void FillPolygon(Image& image, const std::vector<Vec2>& points, const Paint& paint);

    // Paints.
    static Paint LinearGradient(Vec2 from, Vec2 to, Color atFrom, Color atTo);
    static Paint RadialGradient(Vec2 center, float radius, Color inner, Color outer);
    // End grain of a log: wobbly growth rings around `center`, `ringSpacing` pixels apart, with
    // fine streaks. The same seed paints the same wood.
    static Paint WoodGrain(Vec2 center, Color light, Color dark, float ringSpacing, std::uint32_t seed);
    // Long grain of a plank along the direction `angleDegrees` (a knife's wooden handle).
    static Paint PlankGrain(float angleDegrees, Color light, Color dark, float lineSpacing, std::uint32_t seed);
    // Multiplies the paint's colour by a tint (shading, darker rims).
    static Paint Tinted(Paint paint, Color tint);

    // Smooth value noise in [0, 1] with a few octaves; one unit of `p` is one noise cell.
    static float Noise(Vec2 p, std::uint32_t seed, int octaves = 3);

    // Source-over of `color` on one pixel, weighted by `coverage` in [0, 1]; a colour of alpha 0
    // removes that much cover from the pixel instead.
    static void Blend(Image& image, int x, int y, Color color, float coverage = 1);
    static Color GetPixel(const Image& image, int x, int y);
    static std::uint32_t Pack(Color color);
    static Color Unpack(std::uint32_t argb);

    // A sprite of the finished picture; 100 pixels per world unit unless told otherwise.
    static SpriteRef MakeSprite(Image image, std::string name, Vec2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100);
    // The sprite kept under `key`, painted by `make` the first time and kept for the life of the
    // process (pictures are painted once, not per screen). Main thread only.
    static SpriteRef Cached(const std::string& key, const std::function<SpriteRef()>& make);

private:
    // Paints every pixel of the box whose signed distance (negative inside) `sdf` gives.
    static void FillShape(Image& image, Vec2 min, Vec2 max, const std::function<float(Vec2)>& sdf, const Paint& paint);
};

} // namespace skewer
