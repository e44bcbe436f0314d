/*
 * Opens fonts at requested pixel sizes, keeps them in one shared cache and measures text with them
 * for the UI. Get, LineHeight and Measure all reach the same FontCache, which looks up by size and
 * style, opens a missing font and closes the least recently used one when full. When no font can
 * be had, measuring falls back to the estimates in Fonts. The cache owns the handles: callers must
 * not close them, and must not keep them across SetFontFiles.
 */
#include "backends/ttf/TtfFonts.hpp"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "types/Log.hpp"
#include "types/Statics.hpp"

namespace skewer {
namespace {

constexpr std::size_t MAX_OPEN = 32;

struct FontCache {
    struct Entry {
        int size;
        int style;  // 0 regular, 1 bold, 2 display
        TTF_Font* font;
        std::uint64_t lastUse;
    };

    FontCache() {
        // The reset closes fonts only when a path differs from its default, because cached handles
        // then belong to other files. Clearing reported lets a missing file be logged again.
        // Capturing this is sound because the cache is a static that cannot be copied.
        Statics::Register([this] {
            if (regular != TtfFonts::DEFAULT_REGULAR || boldFile != TtfFonts::DEFAULT_BOLD ||
                display != TtfFonts::DEFAULT_DISPLAY) {
                regular = TtfFonts::DEFAULT_REGULAR;
                boldFile = TtfFonts::DEFAULT_BOLD;
                display = TtfFonts::DEFAULT_DISPLAY;
                CloseAll();
            }
            reported.clear();
        });
    }
    ~FontCache() {
        // Fonts must be closed while the library is still running, so this goes before TTF_Quit.
        CloseAll();
        if (initOk) TTF_Quit();
    }
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    void CloseAll() {
        for (Entry& e : entries)
            if (e.font) TTF_CloseFont(e.font);
        entries.clear();
    }

    // Starts the library at the first font that has to be opened. A failure is remembered and
    // logged once; later calls return false without trying again.
    bool Init() {
        if (!initTried) {
            initTried = true;
            initOk = TTF_Init() == 0;
            if (!initOk) Log::Error(std::string("the font library did not start: ") + TTF_GetError());
        }
        return initOk;
    }

    // Size is clamped before the lookup, so 0 and 1 share one entry. The display face has a single
    // weight, so bold is ignored for it.
    TTF_Font* Get(int size, bool bold, FontFace face) {
        size = std::clamp(size, 1, 1024);
        const int style = face == FontFace::Display ? 2 : bold ? 1 : 0;
        ++tick;
        for (Entry& e : entries)
            if (e.size == size && e.style == style) {
                e.lastUse = tick;
                return e.font;
            }
        if (!Init()) return nullptr;
        const std::string& path = style == 2 ? display : style == 1 ? boldFile : regular;
        TTF_Font* font = TTF_OpenFont(path.c_str(), size);
        if (!font) {
            // Once per file: a missing font would otherwise flood the log every frame.
            if (style == 2) {
                if (reported.insert(path).second)
                    Log::Error("the font file " + path + " cannot be opened (" + TTF_GetError() +
                               "); install fonts-league-spartan. Titles use the bold body face.");
                // This cannot recurse twice, since a Body request never gets style 2. The
                // substitute is stored under the bold style, so it shares its entry with ordinary
                // bold text of that size.
                return Get(size, true, FontFace::Body);
            }
            if (reported.insert(path).second)
                Log::Error("the font file " + path + " cannot be opened (" + TTF_GetError() +
                           "); install fonts-dejavu-core. Text is measured by estimate and not drawn.");
            return nullptr;
        }
        // Makes room after the new font has opened, so a failed open evicts nothing. The evicted
        // handle is closed before its entry goes, and pointers to it are invalid from then on.
        if (entries.size() >= MAX_OPEN) {
            auto oldest = std::min_element(entries.begin(), entries.end(),
                                           [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
            TTF_CloseFont(oldest->font);
            entries.erase(oldest);
        }
        entries.push_back({size, style, font, tick});
        return font;
    }

    // Searched from front to back, which stays cheap with at most MAX_OPEN entries.
    std::vector<Entry> entries;
    // Goes up by one at each Get, so the smallest lastUse marks the font unused for longest.
    std::uint64_t tick = 0;
    std::string regular = TtfFonts::DEFAULT_REGULAR;
    std::string boldFile = TtfFonts::DEFAULT_BOLD;
    std::string display = TtfFonts::DEFAULT_DISPLAY;
    std::set<std::string> reported;
    bool initTried = false;
    bool initOk = false;
};

FontCache& Cache() {
    static FontCache cache;
    return cache;
}

class TtfMeasurer final : public TextMeasurer {
public:
    Vec2 Measure(std::string_view text, int pixelSize, bool bold, FontFace face) override {
        return TtfFonts::Measure(text, pixelSize, bold, face);
    }
    float LineHeight(int pixelSize, bool bold, FontFace face) override { return TtfFonts::LineHeight(pixelSize, bold, face); }
    bool Available() override { return TtfFonts::Available(); }
};

} // namespace

void TtfFonts::Install() {
    // Static because SetMeasurer is given its address, which must stay valid after Install
    // returns.
    static TtfMeasurer measurer;
    Fonts::SetMeasurer(&measurer);
}

TTF_Font* TtfFonts::Get(int pixelSize, bool bold, FontFace face) { return Cache().Get(pixelSize, bold, face); }

float TtfFonts::LineHeight(int pixelSize, bool bold, FontFace face) {
    if (TTF_Font* font = Get(pixelSize, bold, face)) return static_cast<float>(TTF_FontLineSkip(font));
    return Fonts::EstimateLineHeight(pixelSize);
}

// Gives the width of the widest line and the line height times the number of lines. A trailing
// newline counts as a further empty line: "ab\n" is two lines high and as wide as "ab". Empty text
// measures zero in both directions.
Vec2 TtfFonts::Measure(std::string_view text, int pixelSize, bool bold, FontFace face) {
    if (text.empty()) return {0, 0};
    TTF_Font* font = Get(pixelSize, bold, face);
    const float lineHeight = LineHeight(pixelSize, bold, face);
    float widest = 0;
    int lines = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        // Copied into a string because TTF_SizeUTF8 needs a terminating null, which a string_view
        // does not promise.
        const std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        ++lines;
        float width = 0;
        int w = 0, h = 0;
        // If a font is open but sizing fails, the line keeps width 0 and still counts towards the
        // height; the estimate is for the case without a font.
        if (font && !line.empty() && TTF_SizeUTF8(font, line.c_str(), &w, &h) == 0)
            width = static_cast<float>(w);
        else if (!font)
            width = Fonts::EstimateMeasure(line, pixelSize).x;
        widest = std::max(widest, width);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return {widest, lineHeight * static_cast<float>(lines)};
}

// Tests the regular and bold body faces; the display face is left out, as it can fall back to
// bold.
bool TtfFonts::Available() { return Get(24, false) != nullptr && Get(24, true) != nullptr; }

void TtfFonts::SetFontFiles(std::string regular, std::string bold, std::string display) {
    FontCache& cache = Cache();
    cache.regular = std::move(regular);
    cache.boldFile = std::move(bold);
    cache.display = std::move(display);
    // Entries are keyed by size and style and not by file, so without this the old typefaces would
    // still be returned. Handles obtained earlier become invalid here.
    cache.CloseAll();
    cache.reported.clear();
}

} // namespace skewer
