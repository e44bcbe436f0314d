/*
 * Turns strings into white SDL textures through SDL2_ttf and keeps them in a map keyed by the text
 * and its layout settings. Get either finds an entry and stamps it with the frame, or renders
 * fill, outline and blurred shadow in that order, uploads them and stores the result. EndFrame
 * destroys entries whose stamp is too old; Clear destroys them all. The map owns the textures, so
 * a returned Text only borrows them until its entry goes. Attach must come first, since without a
 * renderer Get returns an empty Text.
 */
#include "backends/sdl/TextCache.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "backends/ttf/TtfFonts.hpp"
#include "types/Log.hpp"

namespace skewer {

std::size_t TextCache::Hash::operator()(const KeyView& k) const {
    std::size_t h = std::hash<std::string_view>{}(k.text);
    auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(k.fontSize));
    mix(static_cast<std::size_t>(k.boxWidth));
    // The flag takes the lowest bit. Below, an outline of at most 64 gives at most 64 * 2 + 1 =
    // 129, well under the 4096 step of the face, so the packed fields cannot overlap.
    mix(static_cast<std::size_t>(k.align) * 2 + (k.bold ? 1 : 0));
    mix(static_cast<std::size_t>(k.face) * 4096 + static_cast<std::size_t>(k.outline) * 2 + (k.shadow ? 1 : 0));
    return h;
}

namespace {

SDL_Surface* RenderLines(TTF_Font* font, const std::string& s, TextAlign align, bool wrap, int boxWidth) {
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surface = nullptr;
    if (wrap) {
        TTF_SetFontWrappedAlign(font, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                      : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                  : TTF_WRAPPED_ALIGN_CENTER);
        surface = TTF_RenderUTF8_Blended_Wrapped(font, s.c_str(), white, static_cast<Uint32>(std::max(boxWidth, 1)));
    } else {
        surface = TTF_RenderUTF8_Blended(font, s.c_str(), white);
    }
    // The caller owns the returned surface; it is null when either rendering or conversion fails.
    if (!surface) return nullptr;
    // One pixel layout for the blur below, whatever SDL_ttf chose.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    return argb;
}

// A white picture whose alpha is `source`'s alpha blurred by a box of `radius` pixels (three
// passes each way come close to a gaussian), grown by the radius on every side.
SDL_Surface* Blurred(const SDL_Surface* source, int radius) {
    const int w = source->w + 2 * radius, h = source->h + 2 * radius;
    std::vector<float> a(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0f), tmp(a.size());
    for (int y = 0; y < source->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(source->pixels) + y * source->pitch);
        for (int x = 0; x < source->w; ++x)
            a[static_cast<std::size_t>((y + radius) * w + x + radius)] = static_cast<float>(row[x] >> 24) / 255.0f;
    }
    // Half width of the averaging window: radius 4 gives box 2, a window of 5 pixels.
    const int box = std::max(1, radius / 2);
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> std::size_t {
                return horizontal ? static_cast<std::size_t>(l * w + i) : static_cast<std::size_t>(i * w + l);
            };
            float sum = 0;
            // A running sum makes the cost per pixel independent of the box size. Pixels beyond
            // the edge count as 0 while the divisor stays the same, so alpha fades out towards the
            // border.
            for (int i = -box; i <= box; ++i) sum += (i >= 0 && i < n) ? a[at(i)] : 0.0f;
            for (int i = 0; i < n; ++i) {
                // Results go to a second buffer because the unblurred values are still needed when
                // they leave the window. With box 1, moving from pixel 1 to 2 drops pixel 0 and
                // adds pixel 3.
                tmp[at(i)] = sum / static_cast<float>(2 * box + 1);
                const int out = i - box, in = i + box + 1;
                if (out >= 0) sum -= a[at(out)];
                if (in < n) sum += a[at(in)];
            }
        }
        a.swap(tmp);
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < w; ++x) {
            // Adding and subtracting floats can drift slightly outside 0 to 1, which would spoil
            // the conversion to an alpha byte.
            const float v = std::clamp(a[static_cast<std::size_t>(y * w + x)], 0.0f, 1.0f);
            row[x] = (static_cast<Uint32>(std::lround(v * 255.0f)) << 24) | 0x00FFFFFFu;
        }
    }
    return out;
}

} // namespace

TextCache::~TextCache() { Clear(); }

// Textures belong to the renderer that made them, so the old ones are destroyed first, while that
// renderer must still exist.
void TextCache::Attach(SDL_Renderer* renderer) {
    Clear();
    renderer_ = renderer;
}

void TextCache::Destroy(Text& t) {
    if (t.texture) SDL_DestroyTexture(t.texture);
    if (t.outline.texture) SDL_DestroyTexture(t.outline.texture);
    if (t.shadow.texture) SDL_DestroyTexture(t.shadow.texture);
    t = {};
}

TextCache::Text TextCache::Get(std::string_view text, int fontSize, bool bold, TextAlign align, int boxWidth, std::int64_t frame,
                               FontFace face, int outline, bool shadow) {
    if (!renderer_ || text.empty() || fontSize <= 0) return {};
    // Clamped before the key is built, so outlines of 64 and 80 share one entry.
    outline = std::clamp(outline, 0, 64);
    const KeyView key{text, fontSize, std::max(boxWidth, 0), static_cast<int>(align), bold, static_cast<int>(face), outline, shadow};
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second.lastUsed = frame;
        return it->second.text;
    }

    Text made;
    TTF_Font* font = TtfFonts::Get(fontSize, bold, face);
    const std::string s(text);
    auto upload = [&](SDL_Surface* surface, int offset) {
        Layer layer;
        if (!surface) return layer;
        layer.texture = SDL_CreateTextureFromSurface(renderer_, surface);
        layer.width = surface->w;
        layer.height = surface->h;
        layer.offset = offset;
        if (layer.texture) SDL_SetTextureBlendMode(layer.texture, SDL_BLENDMODE_BLEND);
        return layer;
    };
    if (font) {
        int lineWidth = 0;
        // With a box of 200, a line of 201 pixels stays whole and one of 202 wraps. A box of 0
        // turns wrapping off, even for text with line breaks.
        TTF_SizeUTF8(font, s.c_str(), &lineWidth, nullptr);
        // One line when it fits (a pixel of slack for rounding in the layout that sized the box).
        const bool wrap = key.boxWidth > 0 && (lineWidth > key.boxWidth + 1 || s.find('\n') != std::string::npos);
        SDL_Surface* fill = RenderLines(font, s, align, wrap, key.boxWidth);
        SDL_Surface* grown = nullptr;
        if (fill && outline > 0) {
            // The outline is a setting of the font itself. It is put back to 0 afterwards, or
            // later fills from this font would come out grown too.
            TTF_SetFontOutline(font, outline);
            // The outline adds its width on both sides, so the box grows as well: 200 with an
            // outline of 3 becomes 206.
            grown = RenderLines(font, s, align, wrap, key.boxWidth + 2 * outline);
            TTF_SetFontOutline(font, 0);
        }
        if (fill && shadow) {
            const SDL_Surface* base = grown ? grown : fill;
            // Integer division: sizes up to 41 get radius 2, size 42 gets 3 and size 56 gets 4.
            const int radius = std::max(2, fontSize / 14);
            SDL_Surface* soft = Blurred(base, radius);
            // The blur grows a surface that the outline may already have grown, so both shifts add
            // up: outline 3 and radius 4 give offset 7.
            made.shadow = upload(soft, (grown ? outline : 0) + radius);
            if (soft) SDL_FreeSurface(soft);
        }
        if (grown) {
            made.outline = upload(grown, outline);
            SDL_FreeSurface(grown);
        }
        if (fill) {
            const Layer body = upload(fill, 0);
            made.texture = body.texture;
            made.width = body.width;
            made.height = body.height;
            SDL_FreeSurface(fill);
        }
    }
    if (!made.texture) {
        // Without a fill the text counts as failed; any outline or shadow already uploaded is
        // released here, so the stored entry is wholly empty.
        Destroy(made);
        if (!failureLogged_) {
            failureLogged_ = true;
            Log::Error(font ? std::string("a text could not be drawn: ") + TTF_GetError()
                            : "a text could not be drawn: no font of size " + std::to_string(fontSize));
        }
    }
    // A failure is kept as well, so that it is not retried every frame.
    entries_.emplace(Key{s, key.fontSize, key.boxWidth, key.align, bold, key.face, outline, shadow}, Entry{made, frame});
    return made;
}

// A text last used at frame 30 is exactly 90 frames old at the sweep of frame 120 and stays; it
// goes at frame 150.
void TextCache::EndFrame(std::int64_t frame) {
    // A sweep every few frames is enough; texts live KEEP_FRAMES after their last use.
    if (frame % 30 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame - it->second.lastUsed > KEEP_FRAMES) {
            // An Entry holds raw pointers, so erasing it alone would leak its textures.
            Destroy(it->second.text);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextCache::Clear() {
    for (auto& [key, e] : entries_) Destroy(e.text);
    entries_.clear();
}

} // namespace skewer
