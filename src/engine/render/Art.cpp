/*
 * Paints shapes into images by measuring the signed distance from each pixel centre to the shape's
 * edge. The fill methods give FillShape a box and a distance function; it turns distance into
 * coverage, asks the paint for a colour and lets Blend write the pixel. Gradients and grains are
 * paints whose shaders hold their settings by value, so they outlive the call that made them.
 * Grain is built on hashed noise and depends only on position, settings and seed. A finished image
 * goes to MakeSprite, and Cached keeps sprites by key.
 */
#include "engine/render/Art.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace skewer {
namespace {
float Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Color Mix(Color a, Color b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

// The slope is 0 at both ends, so neighbouring noise cells join without a crease.
float SmoothStep(float t) { return t * t * (3 - 2 * t); }

// Works in unsigned arithmetic throughout, where overflow wraps by definition; negative cell
// coordinates are therefore valid input too.
std::uint32_t Hash(int x, int y, std::uint32_t seed) {
    std::uint32_t h = seed ^ 0x27d4eb2du;
    h ^= static_cast<std::uint32_t>(x) * 0x85ebca6bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0xc2b2ae35u;
    h *= 0x9e3779b1u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    return h;
}

// Keeps the top 24 bits, which a float holds exactly, so the result stays below 1. Dividing the
// full 32 bits could round up to 1.
float Cell(int x, int y, std::uint32_t seed) { return static_cast<float>(Hash(x, y, seed) >> 8) / static_cast<float>(1u << 24); }

float ValueNoise(Vec2 p, std::uint32_t seed) {
    // Uses floor because a plain cast rounds towards zero: for -0.25 the cell is -1 and the
    // fraction 0.75, whereas a cast would give cell 0 and a negative fraction.
    const float fx = std::floor(p.x), fy = std::floor(p.y);
    const int x = static_cast<int>(fx), y = static_cast<int>(fy);
    const float tx = SmoothStep(p.x - fx), ty = SmoothStep(p.y - fy);
    const float a = Cell(x, y, seed), b = Cell(x + 1, y, seed);
    const float c = Cell(x, y + 1, seed), d = Cell(x + 1, y + 1, seed);
    return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
}

// Rounds instead of cutting off, so a byte that went through Unpack comes back from Pack
// unchanged.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f)); }
} // namespace

Image Art::NewImage(int width, int height, Color fill) {
    Image image;
    image.width = std::max(width, 0);
    image.height = std::max(height, 0);
    // Negative sizes have become 0 and give an empty image. The sides are widened before
    // multiplying so that the product does not overflow int.
    image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), Pack(fill));
    return image;
}

// Alpha is in the top byte, then red, green and blue: opaque red becomes 0xFFFF0000. Channels
// outside [0, 1] are clamped by ToByte.
std::uint32_t Art::Pack(Color c) {
    return (static_cast<std::uint32_t>(ToByte(c.a)) << 24) | (static_cast<std::uint32_t>(ToByte(c.r)) << 16) |
           (static_cast<std::uint32_t>(ToByte(c.g)) << 8) | static_cast<std::uint32_t>(ToByte(c.b));
}

Color Art::Unpack(std::uint32_t argb) {
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>((argb >> 24) & 0xFF) / 255.0f};
}

Color Art::GetPixel(const Image& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return Color::Clear();
    return Unpack(image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)]);
}

void Art::Blend(Image& image, int x, int y, Color color, float coverage) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    std::uint32_t& px = image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)];
    if (color.a <= 0) {
        // A fully transparent paint cuts out: what was painted loses its cover where it lands.
        const float keep = 1 - Clamp01(coverage);
        if (keep >= 1) return;
        Color d = Unpack(px);
        // Only alpha shrinks and the colour stays: coverage 0.25 on an opaque pixel leaves alpha
        // 0.75. At alpha 0 the whole pixel is set to 0, colour included.
        d.a *= keep;
        px = d.a > 0 ? Pack(d) : 0u;
        return;
    }
    const float sa = Clamp01(color.a) * Clamp01(coverage);
    if (sa <= 0) return;
    const Color d = Unpack(px);
    // With straight alpha the weighted colours must be divided by the new alpha. White at coverage
    // 0.5 over opaque black gives outA 1 and mid grey; over an empty pixel it gives outA 0.5 and
    // still pure white, with no dark fringe.
    const float outA = sa + d.a * (1 - sa);
    if (outA <= 0) return;
    const float dw = d.a * (1 - sa);
    px = Pack({(color.r * sa + d.r * dw) / outA, (color.g * sa + d.g * dw) / outA, (color.b * sa + d.b * dw) / outA, outA});
}

void Art::FillShape(Image& image, Vec2 min, Vec2 max, const std::function<float(Vec2)>& sdf, const Paint& paint) {
    // One pixel of margin takes in the anti-aliased fringe.
    const int x0 = std::max(0, static_cast<int>(std::floor(min.x)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(min.y)) - 1);
    const int x1 = std::min(image.width - 1, static_cast<int>(std::ceil(max.x)) + 1);
    const int y1 = std::min(image.height - 1, static_cast<int>(std::ceil(max.y)) + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            // An edge through the pixel centre covers 0.5 of it, a centre 0.25 pixels outside gets
            // 0.25, and from half a pixel inside the cover is full. The distance must therefore be
            // in pixels.
            const float coverage = Clamp01(0.5f - sdf(p));
            if (coverage > 0) Blend(image, x, y, paint.At(p), coverage);
        }
}

void Art::FillRect(Image& image, Vec2 min, Vec2 max, const Paint& paint) { FillRoundedRect(image, min, max, 0, paint); }

void Art::FillRoundedRect(Image& image, Vec2 min, Vec2 max, float cornerRadius, const Paint& paint) {
    if (max.x <= min.x || max.y <= min.y) return;
    const Vec2 c = (min + max) * 0.5f;
    const Vec2 half = (max - min) * 0.5f;
    // The early return keeps both half sizes above 0, so the clamp range is valid. The largest
    // radius rounds the shorter sides into half circles.
    const float r = std::clamp(cornerRadius, 0.0f, std::min(half.x, half.y));
    FillShape(image, min, max, [&](Vec2 p) {
        // Folds the point into one quadrant, relative to the centre of the corner arc. For a 20 x
        // 10 box with radius 2, the middle of the right side gives q = (2, -3) and distance 2 + 0
        // - 2 = 0; the box centre gives q = (-8, -3) and -5.
        const Vec2 q{std::fabs(p.x - c.x) - (half.x - r), std::fabs(p.y - c.y) - (half.y - r)};
        const Vec2 out{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
        return Length(out) + std::min(std::max(q.x, q.y), 0.0f) - r;
    }, paint);
}

void Art::FillCircle(Image& image, Vec2 center, float radius, const Paint& paint) {
    if (radius <= 0) return;
    FillShape(image, center - Vec2{radius, radius}, center + Vec2{radius, radius},
              [&](Vec2 p) { return Length(p - center) - radius; }, paint);
}

void Art::FillEllipse(Image& image, Vec2 center, Vec2 radii, const Paint& paint) {
    if (radii.x <= 0 || radii.y <= 0) return;
    FillShape(image, center - radii, center + radii, [&](Vec2 p) {
        // A close estimate of the distance to an ellipse (exact on its axes).
        const Vec2 d = p - center;
        const float k0 = Length({d.x / radii.x, d.y / radii.y});
        const float k1 = Length({d.x / (radii.x * radii.x), d.y / (radii.y * radii.y)});
        // k1 is 0 at the centre, where the formula below would divide 0 by 0. Elsewhere, radii (4,
        // 2) and a point 6 to the right give k0 = 1.5, k1 = 0.375 and a distance of 2.
        if (k1 <= 0) return -std::min(radii.x, radii.y);
        return k0 * (k0 - 1) / k1;
    }, paint);
}

void Art::FillRing(Image& image, Vec2 center, float innerRadius, float outerRadius, const Paint& paint) {
    if (outerRadius <= 0 || outerRadius <= innerRadius) return;
    FillShape(image, center - Vec2{outerRadius, outerRadius}, center + Vec2{outerRadius, outerRadius}, [&](Vec2 p) {
        const float r = Length(p - center);
        // The larger distance wins, so a point must be inside both limits. For radii 3 and 5, r =
        // 4 gives -1 and r = 2 gives 1.
        return std::max(r - outerRadius, innerRadius - r);
    }, paint);
}

void Art::FillPolygon(Image& image, const std::vector<Vec2>& points, const Paint& paint) {
    if (points.size() < 3) return;
    Vec2 lo = points[0], hi = points[0];
    for (const Vec2& p : points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    FillShape(image, lo, hi, [&](Vec2 p) {
        float best = 1e30f;
        bool inside = false;
        // j trails i and starts at the last point, so the closing edge is measured too.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Vec2 a = points[j], b = points[i];
            const Vec2 e = b - a, w = p - a;
            const float ee = e.x * e.x + e.y * e.y;
            // A repeated point makes an edge of length 0; t = 0 then measures to the point itself.
            const float t = ee > 0 ? std::clamp((w.x * e.x + w.y * e.y) / ee, 0.0f, 1.0f) : 0.0f;
            best = std::min(best, Length(w - e * t));
            // Flips for each edge crossed by a ray to the right. The uneven comparison counts a
            // shared corner once and skips level edges, so e.y is not 0 in the division.
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * e.x / e.y) inside = !inside;
        }
        return inside ? -best : best;
    }, paint);
}

Art::Paint Art::LinearGradient(Vec2 from, Vec2 to, Color atFrom, Color atTo) {
    const Vec2 axis = to - from;
    const float len2 = axis.x * axis.x + axis.y * axis.y;
    return Paint(Shader([=](Vec2 p) {
        // Projects the pixel onto the axis: from (0, 0) to (10, 0), the point (2.5, 7) gives t =
        // 0.25. Equal end points give atFrom everywhere.
        const float t = len2 > 0 ? Clamp01(((p.x - from.x) * axis.x + (p.y - from.y) * axis.y) / len2) : 0.0f;
        return Mix(atFrom, atTo, t);
    }));
}

Art::Paint Art::RadialGradient(Vec2 center, float radius, Color inner, Color outer) {
    return Paint(Shader([=](Vec2 p) { return Mix(inner, outer, radius > 0 ? Clamp01(Length(p - center) / radius) : 1.0f); }));
}

Art::Paint Art::WoodGrain(Vec2 center, Color light, Color dark, float ringSpacing, std::uint32_t seed) {
    const float spacing = std::max(ringSpacing, 1.0f);
    return Paint(Shader([=](Vec2 p) {
        const Vec2 d = p - center;
        // Rings wobble with low-frequency noise; a finer noise adds streaks across them.
        const float wobble = (Noise(d / (spacing * 3), seed, 2) - 0.5f) * spacing * 1.6f;
        // Distance counted in rings, so whole numbers are ring lines. The wobble shifts it by at
        // most 0.8 of a ring either way.
        const float ring = (Length(d) + wobble) / spacing;
        const float band = ring - std::floor(ring);
        const float line = std::pow(std::fabs(band * 2 - 1), 6.0f);  // 1 on the ring line
        const float streak = Noise({std::atan2(d.y, d.x) * 24, Length(d) / (spacing * 0.6f)}, seed ^ 0x5bd1e995u, 2);
        const float t = Clamp01(0.15f + line * 0.7f + (streak - 0.5f) * 0.35f);
        return Mix(light, dark, t);
    }));
}

Art::Paint Art::PlankGrain(float angleDegrees, Color light, Color dark, float lineSpacing, std::uint32_t seed) {
    const float spacing = std::max(lineSpacing, 1.0f);
    const Vec2 along = Vec2{1, 0}.Rotated(angleDegrees);
    const Vec2 across{-along.y, along.x};
    return Paint(Shader([=](Vec2 p) {
        const float u = p.x * along.x + p.y * along.y;
        const float v = p.x * across.x + p.y * across.y;
        // Noise cells are 8 spacings long but 4 wide, so the lines bend slowly along the grain.
        const float wobble = (Noise({u / (spacing * 8), v / (spacing * 4)}, seed, 2) - 0.5f) * spacing * 2;
        const float line = (v + wobble) / spacing;
        const float band = line - std::floor(line);
        const float t = Clamp01(0.2f + std::pow(std::fabs(band * 2 - 1), 4.0f) * 0.6f +
                                (Noise({u / spacing, v * 2 / spacing}, seed ^ 0x68e31da4u, 1) - 0.5f) * 0.3f);
        return Mix(light, dark, t);
    }));
}

Art::Paint Art::Tinted(Paint paint, Color tint) {
    return Paint(Shader([paint = std::move(paint), tint](Vec2 p) {
        const Color c = paint.At(p);
        // Alpha is multiplied as well, so a tint of alpha 0 makes a paint that cuts out.
        return Color{c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a};
    }));
}

float Art::Noise(Vec2 p, std::uint32_t seed, int octaves) {
    float sum = 0, amplitude = 1, total = 0;
    for (int i = 0; i < std::max(octaves, 1); ++i) {
        // Each octave has its own seed, half the weight and twice the detail of the one before.
        // Three octaves weigh 1 + 0.5 + 0.25 = 1.75, and dividing by that total brings the sum
        // back to [0, 1].
        sum += ValueNoise(p, seed + static_cast<std::uint32_t>(i) * 0x9e3779b9u) * amplitude;
        total += amplitude;
        amplitude *= 0.5f;
        p = p * 2.0f;
    }
    return sum / total;
}

SpriteRef Art::MakeSprite(Image image, std::string name, Vec2 pivot, float pixelsPerUnit) {
    auto sprite = std::make_shared<Sprite>();
    image.id = Image::NextId();  // a copied picture must not share its original's texture
    sprite->image = std::make_shared<const Image>(std::move(image));
    sprite->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
    sprite->pivot = pivot;
    sprite->name = std::move(name);
    return sprite;
}

SpriteRef Art::Cached(const std::string& key, const std::function<SpriteRef()>& make) {
    static std::map<std::string, SpriteRef> cache;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // The key alone decides: a later call with another `make` gets the first sprite. A null result
    // is kept as well and not tried again.
    SpriteRef s = make();
    cache.emplace(key, s);
    return s;
}

} // namespace skewer
