/*
 * Measures UI text through one shared measurer, or by estimate while none is installed. The
 * pointer is looked up on each call, so SetMeasurer takes effect at the next measurement. The
 * estimate depends on character count and pixel size alone; bold and face do not change it.
 */
#include "engine/ui/Fonts.hpp"

#include <algorithm>
#include <cmath>

#include "types/Statics.hpp"

namespace skewer {
namespace {

constexpr float FALLBACK_ADVANCE = 0.55f;
constexpr float FALLBACK_LINE = 1.17f;

TextMeasurer*& Current() {
    static TextMeasurer* measurer = nullptr;
    [[maybe_unused]] static const bool registered = [] {
        Statics::Register([] { Current() = nullptr; });
        return true;
    }();
    return measurer;
}

// Counts every byte except UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts once.
std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

} // namespace

void Fonts::SetMeasurer(TextMeasurer* measurer) { Current() = measurer; }

float Fonts::EstimateLineHeight(int pixelSize) {
    return std::round(FALLBACK_LINE * static_cast<float>(std::clamp(pixelSize, 1, 1024)));
}

Vec2 Fonts::EstimateMeasure(std::string_view text, int pixelSize) {
    if (text.empty()) return {0, 0};
    const float advance = FALLBACK_ADVANCE * static_cast<float>(std::clamp(pixelSize, 1, 1024));
    float widest = 0;
    int lines = 0;
    std::size_t start = 0;
    // A trailing newline opens one more, empty line: "ab\n" at size 20 measures 22 wide (2 × 11)
    // and 46 high (2 × 23).
    for (;;) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        ++lines;
        widest = std::max(widest, advance * static_cast<float>(CodePoints(line)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return {widest, EstimateLineHeight(pixelSize) * static_cast<float>(lines)};
}

Vec2 Fonts::Measure(std::string_view text, int pixelSize, bool bold, FontFace face) {
    if (TextMeasurer* m = Current()) return m->Measure(text, pixelSize, bold, face);
    return EstimateMeasure(text, pixelSize);
}

float Fonts::LineHeight(int pixelSize, bool bold, FontFace face) {
    if (TextMeasurer* m = Current()) return m->LineHeight(pixelSize, bold, face);
    return EstimateLineHeight(pixelSize);
}

// False both without a measurer and with one that reports no real fonts.
bool Fonts::Available() {
    TextMeasurer* m = Current();
    return m && m->Available();
}

} // namespace skewer
