/*
 * Makes random identifiers and converts them to and from text, two hex digits per byte in array
 * order. Parse accepts whatever version and variant bits it finds; only NewGuid sets them.
 */
#include "types/Guid.hpp"

#include <random>

#include "types/Log.hpp"
#include "types/SystemRandom.hpp"

namespace skewer {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

Guid Guid::NewGuid() {
    std::array<std::uint8_t, 16> bytes{};
    if (!SystemRandomBytes(bytes.data(), bytes.size())) {
        // An identifier, not a secret: the system's random device is good enough when the secure
        // generator is unavailable.
        Log::Error("Secure random generator unavailable for a new Guid");
        std::random_device device;
        for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
    }
    // Only the top bits are replaced: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in byte 8,
    // whose first digit is thus 8, 9, a or b.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Guid(bytes);
}

std::optional<Guid> Guid::Parse(std::string_view text) {
    // Braces are dropped only around 36 characters, so 32 bare digits in braces fail the length
    // check.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    const bool hyphenated = text.size() == 36;
    if (!hyphenated && text.size() != 32) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t pos = 0;
    for (std::size_t b = 0; b < 16; ++b) {
        // Hyphens are expected only at these offsets, each reached between two whole bytes: four
        // bytes end at 8, and two more after the hyphen end at 13.
        if (hyphenated && (pos == 8 || pos == 13 || pos == 18 || pos == 23)) {
            if (text[pos] != '-') return std::nullopt;
            ++pos;
        }
        int hi = HexValue(text[pos]), lo = HexValue(text[pos + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[b] = static_cast<std::uint8_t>(hi * 16 + lo);
        pos += 2;
    }
    return Guid(bytes);
}

std::string Guid::ToString() const {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t b = 0; b < 16; ++b) {
        // Bytes are grouped 4-2-2-2-6.
        if (b == 4 || b == 6 || b == 8 || b == 10) out += '-';
        out += HEX[bytes_[b] >> 4];
        out += HEX[bytes_[b] & 0x0F];
    }
    return out;
}

bool Guid::IsEmpty() const {
    for (std::uint8_t b : bytes_)
        if (b != 0) return false;
    return true;
}

} // namespace skewer
