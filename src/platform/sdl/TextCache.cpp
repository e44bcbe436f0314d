/*
 * Renders texts to SDL textures and keeps them for reuse. Get looks a text up by everything that
 * shapes its picture, renders it on a miss and stamps the entry with the frame; EndFrame drops
 * entries whose stamp has grown old. The cache owns the textures, so callers must neither destroy
 * them nor hold them past a sweep, Clear or Attach. Get returns an empty result until Attach has
 * supplied a renderer.
 */
#include "platform/sdl/TextCache.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>

#include "platform/ttf/TtfFonts.hpp"
#include "platform/types/Log.hpp"

namespace skewer {

std::size_t TextCache::Hash::operator()(const KeyView& k) const {
    std::size_t h = std::hash<std::string_view>{}(k.text);
    auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(k.fontSize));
    mix(static_cast<std::size_t>(k.boxWidth));
    // Packs two fields into one value without overlap: bold takes the lowest bit.
    mix(static_cast<std::size_t>(k.align) * 2 + (k.bold ? 1 : 0));
    return h;
}

TextCache::~TextCache() { Clear(); }

// Textures belong to the renderer that made them, so the old renderer must still exist when this
// or the destructor runs.
void TextCache::Attach(SDL_Renderer* renderer) {
    Clear();
    renderer_ = renderer;
}

TextCache::Text TextCache::Get(std::string_view text, int fontSize, bool bold, TextAlign align, int boxWidth, std::int64_t frame) {
    if (!renderer_ || text.empty() || fontSize <= 0) return {};
    // Negative widths become 0, so they share one entry with "no box".
    const KeyView key{text, fontSize, std::max(boxWidth, 0), static_cast<int>(align), bold};
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second.lastUsed = frame;
        return it->second.text;
    }

    Text made;
    TTF_Font* font = TtfFonts::Get(fontSize, bold);
    const std::string s(text);
    SDL_Surface* surface = nullptr;
    if (font) {
        // The key holds no colour: the text is rendered white and has to be tinted when drawn.
        const SDL_Color white{255, 255, 255, 255};
        int lineWidth = 0;
        TTF_SizeUTF8(font, s.c_str(), &lineWidth, nullptr);
        // One line when it fits (a pixel of slack for rounding in the layout that sized the box).
        const bool wrap = key.boxWidth > 0 && (lineWidth > key.boxWidth + 1 || s.find('\n') != std::string::npos);
        // In a box of 200 a line of 201 stays whole and one of 202 wraps. A newline also forces
        // wrapping, but only with a positive box width.
        if (wrap) {
            TTF_SetFontWrappedAlign(font, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                          : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                      : TTF_WRAPPED_ALIGN_CENTER);
            surface = TTF_RenderUTF8_Blended_Wrapped(font, s.c_str(), white, static_cast<Uint32>(key.boxWidth));
        } else {
            surface = TTF_RenderUTF8_Blended(font, s.c_str(), white);
        }
    }
    if (surface) {
        made.texture = SDL_CreateTextureFromSurface(renderer_, surface);
        made.width = surface->w;
        made.height = surface->h;
        SDL_FreeSurface(surface);
        if (made.texture) SDL_SetTextureBlendMode(made.texture, SDL_BLENDMODE_BLEND);
    }
    if (!made.texture) {
        // Also resets the width and height, which are already filled in if only the texture step
        // failed.
        made = {};
        // Only the first failure in this cache's life is logged; Clear does not reset the flag.
        if (!failureLogged_) {
            failureLogged_ = true;
            Log::Error(font ? std::string("a text could not be drawn: ") + TTF_GetError()
                            : "a text could not be drawn: no font of size " + std::to_string(fontSize));
        }
    }
    // A failure is kept as well, so that it is not retried every frame.
    entries_.emplace(Key{s, key.fontSize, key.boxWidth, key.align, bold}, Entry{made, frame});
    return made;
}

// Because of the 30-frame step an entry can outlive KEEP_FRAMES by up to 30 frames. A failed text
// still asked for keeps a fresh stamp and so is not rendered again.
void TextCache::EndFrame(std::int64_t frame) {
    // A sweep every few frames is enough; texts live KEEP_FRAMES after their last use.
    if (frame % 30 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame - it->second.lastUsed > KEEP_FRAMES) {
            if (it->second.text.texture) SDL_DestroyTexture(it->second.text.texture);
            // erase invalidates the iterator and returns the next one, hence no increment on this
            // branch.
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextCache::Clear() {
    for (auto& [key, e] : entries_)
        if (e.text.texture) SDL_DestroyTexture(e.text.texture);
    entries_.clear();
}

} // namespace skewer
