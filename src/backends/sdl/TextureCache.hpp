#pragma once
#include <cstdint>
#include <memory>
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
    // Drops the textures of pictures that no longer exist.
    void Sweep();
    void Clear();
    std::size_t size() const { return entries_.size(); }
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
};

} // namespace skewer
