#include "backends/sdl/TextureCache.hpp"

#include <algorithm>

#include <SDL.h>

#include <string>

#include "types/Log.hpp"

namespace skewer {
namespace {
bool SameObject(const std::weak_ptr<const Image>& a, const std::shared_ptr<const Image>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}
} // namespace

TextureCache::~TextureCache() { Clear(); }

void TextureCache::Attach(SDL_Renderer* renderer, int maxWidth, int maxHeight) {
    Clear();
    renderer_ = renderer;
    maxWidth_ = maxWidth;
    maxHeight_ = maxHeight;
}

SDL_Texture* TextureCache::Get(const std::shared_ptr<const Image>& image, bool* opaque) {
    if (opaque) *opaque = false;
    if (!renderer_ || !image || image->width <= 0 || image->height <= 0) return nullptr;
    auto it = entries_.find(image->id);
    if (it != entries_.end()) {
        // A picture that failed stays failed (null) until it is dropped: it is not tried again.
        if (SameObject(it->second.image, image)) {
            if (opaque) *opaque = it->second.opaque;
            return it->second.texture;
        }
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        entries_.erase(it);
    }
    const std::size_t expected = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
    SDL_Texture* texture = nullptr;
    bool solid = false;
    if (image->pixels.size() >= expected && (maxWidth_ <= 0 || image->width <= maxWidth_) &&
        (maxHeight_ <= 0 || image->height <= maxHeight_)) {
        texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, image->width, image->height);
        if (texture) {
            SDL_UpdateTexture(texture, nullptr, image->pixels.data(), image->width * 4);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            solid = std::all_of(image->pixels.begin(), image->pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0xFF; });
        }
    }
    if (!texture) {
        ++failures_;
        Log::Error("a picture of " + std::to_string(image->width) + "x" + std::to_string(image->height) +
                   " could not become a texture: " + (SDL_GetError()[0] ? SDL_GetError() : "too large or incomplete"));
    }
    // A failure is remembered too, so that it is neither retried nor logged again every frame.
    entries_[image->id] = Entry{texture, image, solid};
    if (opaque) *opaque = solid;
    return texture;
}

void TextureCache::Sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.image.expired()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::Clear() {
    for (auto& [id, e] : entries_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    entries_.clear();
}

} // namespace skewer
