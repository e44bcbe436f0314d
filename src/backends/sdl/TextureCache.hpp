#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "engine/render/DrawList.hpp"

struct SDL_Renderer;
struct SDL_Texture;

namespace skewer {

// One texture per picture, made on first use and kept while the picture lives. A picture is known
// by its id and checked by identity, so a copy that kept its original's id still gets its own.
class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    void Attach(SDL_Renderer* renderer, int maxWidth, int maxHeight);
    // Null when the picture is empty, too large for the renderer, or SDL fails. A failure is
    // logged once and remembered for as long as the picture lives, so it is not retried.
    // `opaque`, when given, tells whether every pixel is fully opaque (the draw can copy it then).
    SDL_Texture* Get(const std::shared_ptr<const Image>& image, bool* opaque = nullptr);
    // The picture as already drawn at `width` x `height` (`variant` tells apart ways of drawing it,
    // such as a sliced one), for the software renderer, where scaling a picture each time it is
    // drawn costs more than the copy itself. Made by `paint` (which draws into the texture it is
    // given; false: it failed) once the same size has been asked for in READY_AFTER_FRAMES
    // frames in a row, so a picture whose size is animated is never kept at every size. Null
    // until then, or when it cannot be made: draw the picture as usual.
    SDL_Texture* Sized(const std::shared_ptr<const Image>& image, int width, int height, int variant, std::int64_t frame,
                       const std::function<bool(SDL_Texture*)>& paint);
    static constexpr int READY_AFTER_FRAMES = 3;
    static constexpr std::size_t MAX_SIZED = 96;
    // Drops the textures of pictures that no longer exist, and sized ones not drawn since the
    // previous sweep.
    void Sweep();
    void Clear();
    std::size_t size() const { return entries_.size(); }
    // Pictures kept ready at a drawn size.
    std::size_t sizedReady() const;
    // Pictures that could not become textures, counted when they were tried.
    std::size_t failures() const { return failures_; }

private:
    struct Entry {
        SDL_Texture* texture = nullptr;
        std::weak_ptr<const Image> image;
        bool opaque = false;
    };
    SDL_Renderer* renderer_ = nullptr;
    int maxWidth_ = 0;
    int maxHeight_ = 0;
    std::size_t failures_ = 0;
    std::unordered_map<std::uint64_t, Entry> entries_;

    struct SizedEntry {
        SDL_Texture* texture = nullptr;
        std::weak_ptr<const Image> image;
        std::int64_t lastFrame = -1;
        int framesInARow = 0;
        bool failed = false;
    };
    using SizedKey = std::tuple<std::uint64_t, int, int, int>;  // picture, width, height, variant
    std::map<SizedKey, SizedEntry> sized_;
    std::int64_t lastSweepFrame_ = 0;
    std::int64_t latestFrame_ = 0;
};

} // namespace skewer
