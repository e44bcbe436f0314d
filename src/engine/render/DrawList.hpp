#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "types/Math.hpp"

namespace skewer {

// A picture made from code: RGBA pixels, row 0 at the top. Art is generated at start-up.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB
    std::uint64_t id = NextId();       // identifies the picture to texture caches
    static std::uint64_t NextId();
};

// The edges of a picture that a sliced draw keeps at their own size, in picture pixels: the corners
// stay as painted, the edges stretch along one axis and the centre along both.
struct SpriteBorder {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
    bool any() const { return left > 0 || right > 0 || top > 0 || bottom > 0; }
    bool operator==(const SpriteBorder&) const = default;
};

// A picture placed in the world: its size in world units is pixels / pixelsPerUnit.
struct Sprite {
    std::shared_ptr<const Image> image;
    float pixelsPerUnit = 100;
    Vec2 pivot{0.5f, 0.5f};  // fraction of the picture, from its bottom-left
    std::string name;
    SpriteBorder border;  // set: the UI draws the picture sliced
    Vec2 worldSize() const {
        return image ? Vec2{image->width / pixelsPerUnit, image->height / pixelsPerUnit} : Vec2{0, 0};
    }
};
using SpriteRef = std::shared_ptr<const Sprite>;

enum class FillMode { None, Horizontal, Vertical, Radial360 };
enum class TextAlign { Left, Center, Right };
// Body: the reading face (regular and bold). Display: the heavy face of titles, numbers and buttons.
enum class FontFace { Body, Display };

// One thing to draw, in screen pixels (origin top-left, y down), in painting order.
struct DrawCommand {
    enum class Kind { Image, Rect, Text } kind = Kind::Image;
    // Image: the sprite's picture fitted to `size` around `center`, turned by `angle` degrees
    // (counter-clockwise on screen), tinted. A null sprite with Kind::Rect paints a solid rectangle.
    SpriteRef sprite;
    Vec2 center{0, 0};
    Vec2 size{0, 0};
    float angle = 0;
    Color color = Color::White();
    FillMode fill = FillMode::None;
    float fillAmount = 1;  // 0..1 of the picture that shows
    bool fillClockwise = true;
    bool flipX = false;
    // Sliced image: the sprite's border drawn at `sliceScale` screen pixels per picture pixel.
    SpriteBorder slice;
    float sliceScale = 1;
    // Text: laid out inside the rectangle `center` ± `size` / 2.
    std::string text;
    int fontSize = 24;
    TextAlign align = TextAlign::Center;
    bool bold = false;
    FontFace face = FontFace::Body;
    // Text: an outline of `outline` pixels around the glyphs, and a soft shadow of the outlined
    // glyphs moved by `shadowOffset` pixels (x right, y down); a clear colour draws neither.
    float outline = 0;
    Color outlineColor = Color::Clear();
    Vec2 shadowOffset{0, 0};
    Color shadowColor = Color::Clear();
    // Clip rectangle (masks, scroll views): empty size means none.
    Vec2 clipMin{0, 0};
    Vec2 clipMax{0, 0};

    // Same picture on the screen: the window draws a frame only when its list changed.
    bool operator==(const DrawCommand&) const = default;
};

using DrawList = std::vector<DrawCommand>;

} // namespace skewer
