#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace skewer::testing {

// Lower-case hex of bytes, as the openssl command line prints and takes them.
inline std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

} // namespace skewer::testing
