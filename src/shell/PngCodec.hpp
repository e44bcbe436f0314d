#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/render/DrawList.hpp"

namespace skewer {

// PNG in and out of the engine's pictures (straight alpha, 0xAARRGGBB).
class PngCodec {
public:
    static std::vector<std::uint8_t> Encode(const Image& image);
    // Absent when the bytes are not a PNG, or the picture is larger than maxSide on a side.
    static std::optional<Image> Decode(const std::vector<std::uint8_t>& bytes, int maxSide);
};

} // namespace skewer
