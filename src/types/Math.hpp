/*
 * Small value types and helpers for two-dimensional geometry and colours in floats, beside an
 * integer addition that cannot overflow. They share no state, and operations return new values
 * except += and -=. Results are held to a range only in SaturatingAdd and Clamp01.
 */
#pragma once
#include <cmath>
#include <limits>

namespace skewer {

// a + b, held within the int range: counters stop at the top instead of wrapping round.
constexpr int SaturatingAdd(int a, int b) {
    // Widened before adding, since signed int overflow is undefined: 2147483647 + 1 becomes
    // 2147483648 here and returns as 2147483647.
    const long long sum = static_cast<long long>(a) + b;
    if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}

constexpr float PI = 3.14159265358979323846f;
constexpr float DEG2RAD = PI / 180.0f;
constexpr float RAD2DEG = 180.0f / PI;

struct Vec2 {
    float x = 0;
    float y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    // Compares the floats exactly, without a tolerance, so a result of Rotated may miss the value
    // expected on paper.
    constexpr bool operator==(const Vec2&) const = default;

    // Component-wise product, as scales combine.
    constexpr Vec2 Scaled(Vec2 o) const { return {x * o.x, y * o.y}; }
    float Length() const { return std::sqrt(x * x + y * y); }
    // Rotates counter-clockwise by an angle in degrees.
    Vec2 Rotated(float degrees) const {
        // std::cos and std::sin take radians. (1, 0) turned by 90 degrees comes out as about (0,
        // 1).
        const float r = degrees * DEG2RAD;
        const float c = std::cos(r), s = std::sin(r);
        return {x * c - y * s, x * s + y * c};
    }
    static constexpr Vec2 Zero() { return {0, 0}; }
    static constexpr Vec2 One() { return {1, 1}; }
    static constexpr Vec2 Up() { return {0, 1}; }
};

inline float Distance(Vec2 a, Vec2 b) { return (a - b).Length(); }

struct Color {
    // A default colour is opaque white, not transparent.
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    // From 0xRRGGBB and an alpha in [0, 1].
    static constexpr Color Hex(unsigned rgb, float alpha = 1) {
        // Each channel is masked to eight bits, so bits above the lowest 24 are ignored: 0xFF8000
        // gives r = 1, g = 128/255 (about 0.5) and b = 0. Alpha is taken as given.
        return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
    }
};

// t is not clamped: Lerp(10, 20, 1.5) gives 25.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// NaN fails both comparisons and comes back as NaN.
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

} // namespace skewer
