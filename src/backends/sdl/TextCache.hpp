#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/render/DrawList.hpp"

struct SDL_Renderer;
struct SDL_Texture;

namespace skewer {

// Rendered texts, white on transparent (the draw tints them), kept while they are drawn and
// dropped a little after they stop being drawn, so a label that shows every frame is laid out once.
// An outlined text also keeps its outline (the glyphs grown by the outline) and a shadow (the
// outline blurred), each placed by its offset from the glyphs' top-left corner.
class TextCache {
public:
    struct Layer {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        int offset = 0;  // left and up of the glyphs' top-left corner, in pixels
    };
    struct Text {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        Layer outline;
        Layer shadow;
    };

    TextCache() = default;
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    void Attach(SDL_Renderer* renderer);
    // The text laid out in one line, or wrapped at `boxWidth` pixels when one line is wider than
    // the box or the text has line breaks. An empty Text when there is no font or SDL fails.
    // `outline` pixels of outline (0: none); `shadow` also makes the blurred shadow layer.
    Text Get(std::string_view text, int fontSize, bool bold, TextAlign align, int boxWidth, std::int64_t frame,
             FontFace face = FontFace::Body, int outline = 0, bool shadow = false);
    // Drops texts not drawn in the last KEEP_FRAMES frames.
    void EndFrame(std::int64_t frame);
    void Clear();
    std::size_t size() const { return entries_.size(); }

    static constexpr std::int64_t KEEP_FRAMES = 90;

private:
    struct Key {
        std::string text;
        int fontSize;
        int boxWidth;
        int align;
        bool bold;
        int face;
        int outline;
        bool shadow;
    };
    struct KeyView {
        std::string_view text;
        int fontSize;
        int boxWidth;
        int align;
        bool bold;
        int face;
        int outline;
        bool shadow;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const KeyView& k) const;
        std::size_t operator()(const Key& k) const { return (*this)(View(k)); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const KeyView& a, const KeyView& b) const {
            return a.text == b.text && a.fontSize == b.fontSize && a.boxWidth == b.boxWidth && a.align == b.align &&
                   a.bold == b.bold && a.face == b.face && a.outline == b.outline && a.shadow == b.shadow;
        }
        bool operator()(const Key& a, const Key& b) const { return (*this)(View(a), View(b)); }
        bool operator()(const KeyView& a, const Key& b) const { return (*this)(a, View(b)); }
        bool operator()(const Key& a, const KeyView& b) const { return (*this)(View(a), b); }
    };
    static KeyView View(const Key& k) { return {k.text, k.fontSize, k.boxWidth, k.align, k.bold, k.face, k.outline, k.shadow}; }
    static void Destroy(Text& t);
    struct Entry {
        Text text;
        std::int64_t lastUsed = 0;
    };

    SDL_Renderer* renderer_ = nullptr;
    bool failureLogged_ = false;
    std::unordered_map<Key, Entry, Hash, Equal> entries_;
};

} // namespace skewer
