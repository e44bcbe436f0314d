/*
 * Paints the interface pictures from rounded rectangles, a ring and a polygon. Each public
 * function gives Art::Cached a key and a lambda that paints an image and makes a sprite of it;
 * pictures meant to stretch also pass through Sliced for their border. The keys must differ from
 * one another, or two pictures would share one cache entry.
 */
#include "look/UiArt.hpp"

#include <memory>
#include <string>

#include "engine/render/Art.hpp"

namespace skewer::UiArt {

SpriteRef Ring() {
    return Art::Cached("ring", [] {
        Image img = Art::NewImage(200, 200);
        // A band 14 wide, with 2 pixels left free at the image's edge.
        Art::FillRing(img, {100, 100}, 84, 98, Color::White());
        return Art::MakeSprite(std::move(img), "ring");
    });
}

namespace {
// A raised button: the face over a lip, drawn white and grey so that the button's colour tints
// both and the lip comes out darker; pressed, the face sinks onto the lip.
SpriteRef ButtonPicture(const char* name, float sink) {
    // The 12 extra rows are the lip's. At sink 0 the face ends at 96 and 12 rows of lip show; at
    // sink 9 it ends at 105 and 3 show. A sink above 12 would push the face out of the image.
    Image img = Art::NewImage(96, 108);
    Art::FillRoundedRect(img, {0, 12}, {96, 108}, 36, Color{0.58f, 0.58f, 0.58f, 1});
    Art::FillRoundedRect(img, {0, sink}, {96, 96 + sink}, 36,
                         Art::LinearGradient({0, sink}, {0, 96 + sink}, Color::White(), Color{0.86f, 0.86f, 0.86f, 1}));
    Art::FillRoundedRect(img, {10, sink + 6}, {86, sink + 34}, 16, Color{1, 1, 1, 0.35f});  // gloss
    return Art::MakeSprite(std::move(img), name);
}

// Sets the border on a copy, so the sprite passed in stays unchanged; it must not be null.
SpriteRef Sliced(SpriteRef sprite, SpriteBorder border) {
    auto copy = std::make_shared<Sprite>(*sprite);
    copy->border = border;
    return copy;
}
} // namespace

SpriteRef Button() {
    return Art::Cached("button", [] { return Sliced(ButtonPicture("button", 0), {40, 40, 40, 52}); });
}

SpriteRef ButtonPressed() {
    // Same size and border as the normal picture, so swapping them moves no corner.
    return Art::Cached("button_pressed", [] { return Sliced(ButtonPicture("button_pressed", 9), {40, 40, 40, 52}); });
}

SpriteRef Card() {
    return Art::Cached("card", [] {
        Image img = Art::NewImage(128, 128);
        Art::FillRoundedRect(img, {0, 6}, {128, 128}, 46, Color{0, 0, 0, 0.35f});  // drop shadow
        // Ends 6 above the shadow's bottom, and the lighter panel painted next is inset by 7,
        // which leaves this colour as the border.
        Art::FillRoundedRect(img, {0, 0}, {128, 122}, 46, Color::Hex(0x161A2E));
        Art::FillRoundedRect(img, {7, 7}, {121, 115}, 40, Art::LinearGradient({0, 7}, {0, 115}, Color::Hex(0x3C4470), Color::Hex(0x2A3052)));
        Art::FillRoundedRect(img, {12, 11}, {116, 40}, 26, Color{1, 1, 1, 0.05f});
        return Sliced(Art::MakeSprite(std::move(img), "card"), {56, 56, 56, 62});
    });
}

SpriteRef Pill() {
    return Art::Cached("pill", [] {
        Image img = Art::NewImage(64, 64);
        Art::FillRoundedRect(img, {0, 0}, {64, 64}, 32, Color::White());
        // Radius 32 makes the image a disc; borders of 31 leave 2 pixels in the middle to stretch
        // into a bar.
        return Sliced(Art::MakeSprite(std::move(img), "pill"), {31, 31, 31, 31});
    });
}

SpriteRef VideoMark() {
    return Art::Cached("video_mark", [] {
        Image img = Art::NewImage(64, 64);
        Art::FillRoundedRect(img, {2, 10}, {62, 54}, 12, Color::White());
        Art::FillPolygon(img, {{25, 21}, {43, 32}, {25, 43}}, Color::Clear());
        return Art::MakeSprite(std::move(img), "video_mark");
    });
}

} // namespace skewer::UiArt
