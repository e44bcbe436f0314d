#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skewer {

// A 128-bit identifier. New ones are random version-4 UUIDs from the secure random generator;
// the text form is the 36-character lower-case "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
class Guid {
public:
    constexpr Guid() = default;  // the empty Guid, all zeros
    explicit constexpr Guid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    static Guid NewGuid();
    static constexpr Guid Empty() { return Guid(); }
    // Reads the 36-character hyphenated form, optionally in braces, or the 32 bare digits, in
    // either case. Anything else is std::nullopt.
    static std::optional<Guid> Parse(std::string_view text);

    std::string ToString() const;
    bool IsEmpty() const;
    const std::array<std::uint8_t, 16>& Bytes() const { return bytes_; }

    friend bool operator==(const Guid& a, const Guid& b) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace skewer
