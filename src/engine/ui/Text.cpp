/*
 * Breaks a label's text into lines and measures them. LinesFor splits at newlines, wraps each
 * paragraph when asked, and keeps the lines with their widths in mutable members, which the next
 * call with the same settings reuses. LineWidth and CellWidth give digits one common width under
 * fixedDigits. The preferred sizes are worked out at fontSize itself, in reference units, not at
 * the scaled size from PixelsAt.
 */
#include <algorithm>
#include <cmath>

#include "engine/ui/Fonts.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {
namespace {

// Empty parts are kept: two separators in a row give an empty part between them, and an empty
// string gives one empty part, so a blank line stays a line of its own.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Steps over the lead byte and then the UTF-8 continuation bytes (10xxxxxx), so a multi-byte
// character stays whole. The caller must pass an i below s.size().
std::size_t NextCodePoint(const std::string& s, std::size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

// Greedy breaking between words; a word wider than the line is broken between characters.
void WrapParagraph(const std::string& paragraph, int px, bool bold, FontFace face, float width, std::vector<std::string>& out) {
    // A line may run half a pixel over the width, so a tiny rounding difference does not force a
    // break.
    auto fits = [&](const std::string& s) { return Fonts::Measure(s, px, bold, face).x <= width + 0.5f; };
    std::string line;
    bool started = false;
    for (const std::string& word : Split(paragraph, ' ')) {
        // The flag, not an empty line, decides whether a space goes in, so leading and repeated
        // spaces, which Split returns as empty words, are kept.
        std::string candidate = started ? line + " " + word : word;
        if (fits(candidate)) {
            line = std::move(candidate);
            started = true;
            continue;
        }
        if (started) out.push_back(line);
        line.clear();
        started = true;
        std::size_t i = 0;
        while (i < word.size()) {
            const std::size_t next = NextCodePoint(word, i);
            std::string grown = line + word.substr(i, next - i);
            // The first character goes on the line even when it alone is too wide, so a very
            // narrow width makes this loop push no empty lines.
            if (!line.empty() && !fits(grown)) {
                out.push_back(line);
                line = word.substr(i, next - i);
            } else {
                line = std::move(grown);
            }
            i = next;
        }
    }
    // The tail of a broken word is not pushed in the loop above: it stays in line, so the next
    // word may follow it, and the last line is pushed here.
    out.push_back(line);
}

bool IsDigit(const std::string& s, std::size_t offset, std::size_t length) {
    return length == 1 && s[offset] >= '0' && s[offset] <= '9';
}

float WidestDigit(int px, bool bold, FontFace face) {
    float widest = 0;
    for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, Fonts::Measure(std::string_view(&d, 1), px, bold, face).x);
    return widest;
}

} // namespace

float Text::CellWidth(const std::string& line, std::size_t offset, std::size_t length, int pixelSize) const {
    if (IsDigit(line, offset, length)) return WidestDigit(pixelSize, bold, face);
    return Fonts::Measure(std::string_view(line).substr(offset, length), pixelSize, bold, face).x;
}

float Text::LineWidth(const std::string& line, int pixelSize) const {
    if (!fixedDigits) return Fonts::Measure(line, pixelSize, bold, face).x;
    float width = 0;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t next = NextCodePoint(line, i);
        width += CellWidth(line, i, next - i, pixelSize);
        i = next;
    }
    return width;
}

// The reference is to the one cached result, which a later call with other settings overwrites, so
// it must not be held across such a call.
const Text::Lines& Text::LinesFor(int pixelSize, float widthPixels) const {
    // The width matters only when wrapping; without it the lines come out the same at any width.
    if (cachedText_ == text && cachedSize_ == pixelSize && cachedWrap_ == wrap && cachedBold_ == bold && cachedFace_ == face &&
        cachedFixedDigits_ == fixedDigits && (!wrap || cachedWidth_ == widthPixels))
        return lines_;
    cachedFixedDigits_ = fixedDigits;
    cachedText_ = text;
    cachedSize_ = pixelSize;
    cachedWidth_ = widthPixels;
    cachedWrap_ = wrap;
    cachedBold_ = bold;
    cachedFace_ = face;
    lines_.text.clear();
    lines_.widths.clear();
    for (const std::string& paragraph : Split(text, '\n')) {
        if (wrap && widthPixels > 0)
            WrapParagraph(paragraph, pixelSize, bold, face, widthPixels, lines_.text);
        else
            lines_.text.push_back(paragraph);
    }
    for (const std::string& line : lines_.text) lines_.widths.push_back(LineWidth(line, pixelSize));
    return lines_;
}

// Text stays readable in the smallest window: no face is drawn under this many pixels, except
// while an element grows in from nothing (an animation's first frames).
constexpr int MIN_TEXT_PIXELS = 10;

int Text::PixelsAt(int fontSize, float scale) {
    const int px = static_cast<int>(std::lround(static_cast<float>(fontSize) * scale));
    return px >= 3 ? std::max(px, MIN_TEXT_PIXELS) : px;
}

float Text::preferredWidth() const {
    if (!fixedDigits) return Fonts::Measure(text, fontSize, bold, face).x;
    float widest = 0;
    for (const std::string& line : Split(text, '\n')) widest = std::max(widest, LineWidth(line, fontSize));
    return widest;
}

float Text::preferredHeight() const {
    if (text.empty()) return 0;
    const UiRect* rect = object().GetComponent<UiRect>();
    // Without a UiRect the width is 0, which LinesFor treats as no wrapping.
    const float width = rect ? rect->size().x : 0;
    const Lines& lines = LinesFor(fontSize, wrap ? width : 0);
    return Fonts::LineHeight(fontSize, bold, face) * static_cast<float>(lines.text.size());
}

} // namespace skewer
