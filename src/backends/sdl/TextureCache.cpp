/*
 * Turns pictures into SDL textures and keeps them in two maps: one for whole pictures by id, one
 * for pictures painted at a given size. Attach comes first, since without a renderer Get and Sized
 * return null. Both check the stored picture against the one asked for, and both remember a
 * failure in the entry itself. Sweep drops entries that are out of use, while Clear empties both
 * maps.
 */
#include "backends/sdl/TextureCache.hpp"

#include <algorithm>

#include <SDL.h>

#include <string>

#include "types/Log.hpp"

namespace skewer {
namespace {
// Compares the owners rather than the addresses. This works for an expired picture too, and a new
// picture at a reused address does not match, as the weak pointer keeps the old control block.
bool SameObject(const std::weak_ptr<const Image>& a, const std::shared_ptr<const Image>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}
} // namespace

TextureCache::~TextureCache() { Clear(); }

void TextureCache::Attach(SDL_Renderer* renderer, int maxWidth, int maxHeight) {
    // Textures belong to the renderer that made them, so they go before it is replaced.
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
    // Widened before multiplying: 65536 x 65536 does not fit in an int.
    const std::size_t expected = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
    SDL_Texture* texture = nullptr;
    bool solid = false;
    // SDL reads width x height pixels from the buffer, so a shorter one must not get through. A
    // limit of 0 or less means no limit.
    if (image->pixels.size() >= expected && (maxWidth_ <= 0 || image->width <= maxWidth_) &&
        (maxHeight_ <= 0 || image->height <= maxHeight_)) {
        texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, image->width, image->height);
        if (texture) {
            // The row length is in bytes: 4 per ARGB pixel, so 400 for a width of 100.
            SDL_UpdateTexture(texture, nullptr, image->pixels.data(), image->width * 4);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            // Alpha is the top byte: 0xFF203040 counts as opaque, 0x80203040 does not.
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

SDL_Texture* TextureCache::Sized(const std::shared_ptr<const Image>& image, int width, int height, int variant,
                                 std::int64_t frame, const std::function<bool(SDL_Texture*)>& paint) {
    if (!renderer_ || !image || width <= 0 || height <= 0) return nullptr;
    if ((maxWidth_ > 0 && width > maxWidth_) || (maxHeight_ > 0 && height > maxHeight_)) return nullptr;
    latestFrame_ = frame;
    const SizedKey key{image->id, width, height, variant};
    auto it = sized_.find(key);
    if (it != sized_.end() && !SameObject(it->second.image, image)) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        sized_.erase(it);
        it = sized_.end();
    }
    if (it == sized_.end()) {
        // When full, new sizes are refused and the ones present go on being served until Sweep
        // makes room.
        if (sized_.size() >= MAX_SIZED) return nullptr;
        it = sized_.emplace(key, SizedEntry{nullptr, image, -1, 0, false}).first;
    }
    SizedEntry& e = it->second;
    // Counts frames, not calls: a second draw in the same frame changes nothing. Draws in frames
    // 10, 11 and 12 count 1, 2, 3 and the texture is made in frame 12; with 11 left out, 12 starts
    // again at 1.
    if (e.lastFrame != frame) {
        e.framesInARow = e.lastFrame == frame - 1 ? e.framesInARow + 1 : 1;
        e.lastFrame = frame;
    }
    if (e.texture || e.failed || e.framesInARow < READY_AFTER_FRAMES) return e.texture;
    e.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!e.texture || !paint(e.texture)) {
        // Drawn as usual from now on; nothing is logged, as nothing is lost.
        if (e.texture) SDL_DestroyTexture(e.texture);
        e.texture = nullptr;
        e.failed = true;
    }
    return e.texture;
}

std::size_t TextureCache::sizedReady() const {
    return static_cast<std::size_t>(std::count_if(sized_.begin(), sized_.end(), [](const auto& e) { return e.second.texture != nullptr; }));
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
    for (auto it = sized_.begin(); it != sized_.end();) {
        // With lastSweepFrame_ at 100, an entry last used in frame 99 goes and one used in 100
        // stays.
        if (it->second.image.expired() || it->second.lastFrame < lastSweepFrame_) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = sized_.erase(it);
        } else {
            ++it;
        }
    }
    lastSweepFrame_ = latestFrame_;
}

void TextureCache::Clear() {
    for (auto& [id, e] : entries_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    entries_.clear();
    for (auto& [key, e] : sized_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    sized_.clear();
}

} // namespace skewer
