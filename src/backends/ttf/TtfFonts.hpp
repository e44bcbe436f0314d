#pragma once
#include <string>
#include <string_view>

#include "engine/ui/Fonts.hpp"

// SDL_ttf's font handle, declared as SDL_ttf.h declares it.
typedef struct _TTF_Font TTF_Font;

namespace skewer {

// The game's typefaces, opened through SDL2_ttf at pixel sizes on demand: the body face DejaVu Sans
// (regular and bold, from fonts-dejavu-core), readable at small sizes, and the display face League
// Spartan ExtraBold (fonts-league-spartan), a heavy geometric face for titles, numbers and buttons;
// without its file the display face falls back to the bold body face. Works without a window, so text measures the same headless:
// both backends install it as the UI's measurer. A missing font file is reported once as an
// error; measuring then falls back to the estimate.
class TtfFonts {
public:
    static constexpr const char* DEFAULT_REGULAR = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* DEFAULT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    static constexpr const char* DEFAULT_DISPLAY = "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-ExtraBold.otf";

    // Makes these fonts the UI's measurer.
    static void Install();

    // The font at a pixel size (clamped to 1..1024), or null when the file cannot be opened. The
    // few most recently used sizes stay open; a pointer stays valid until Get is called for 32
    // other sizes.
    static TTF_Font* Get(int pixelSize, bool bold, FontFace face = FontFace::Body);
    static Vec2 Measure(std::string_view text, int pixelSize, bool bold, FontFace face = FontFace::Body);
    static float LineHeight(int pixelSize, bool bold, FontFace face = FontFace::Body);
    // Whether the font files open.
    static bool Available();

    // Other font files (tests, configuration). Reset to the defaults when an app is torn down.
    static void SetFontFiles(std::string regular, std::string bold, std::string display = DEFAULT_DISPLAY);
};

} // namespace skewer
