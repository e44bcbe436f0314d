/*
 * Converts between the engine's packed 32-bit pixels and PNG bytes with libpng's simplified
 * png_image interface. Both directions pass through a temporary RGBA buffer of four bytes per
 * pixel without row padding. Encode reports failure with an empty vector, Decode with nullopt.
 */
#include "shell/PngCodec.hpp"

#include <png.h>

#include <cstring>

namespace skewer {

std::vector<std::uint8_t> PngCodec::Encode(const Image& image) {
    std::vector<std::uint8_t> out;
    if (image.width <= 0 || image.height <= 0) return out;
    png_image png;
    // libpng needs its opaque pointer to be null and the version to be set before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    // Both bounds are tested: missing pixels stay transparent black and surplus ones are ignored.
    for (std::size_t i = 0; i < image.pixels.size() && i * 4 + 3 < rgba.size(); ++i) {
        const std::uint32_t p = image.pixels[i];
        // The pixel 0x80FF4000 becomes the bytes FF 40 00 80: red, green, blue, then alpha.
        rgba[i * 4 + 0] = static_cast<std::uint8_t>(p >> 16);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(p);
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(p >> 24);
    }
    png_alloc_size_t size = 0;
    // With a null buffer this call only reports the size needed; the second call writes, and the
    // last resize trims to the size actually written.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

std::optional<Image> PngCodec::Decode(const std::vector<std::uint8_t>& bytes, int maxSide) {
    if (bytes.empty()) return std::nullopt;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
    // The sides are checked once the header is read and before the pixel buffer is allocated, so
    // maxSide also limits the memory used.
    if (png.width == 0 || png.height == 0 || png.width > static_cast<png_uint_32>(maxSide) ||
        png.height > static_cast<png_uint_32>(maxSide)) {
        // Stopping between the begin and finish calls leaves libpng's read state allocated, so it
        // is released here.
        png_image_free(&png);
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    // The reverse of the packing in Encode: the bytes FF 40 00 80 become 0x80FF4000.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (static_cast<std::uint32_t>(rgba[i * 4 + 3]) << 24) | (static_cast<std::uint32_t>(rgba[i * 4]) << 16) |
                          (static_cast<std::uint32_t>(rgba[i * 4 + 1]) << 8) | rgba[i * 4 + 2];
    return image;
}

} // namespace skewer
