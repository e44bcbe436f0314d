#pragma once
// What every window test needs: a virtual display, SDL's drivers chosen for it, and a way to read
// back the pixels of a screenshot.
#include <SDL.h>
#include <SDL_image.h>

#include <cstddef>
#include <string>

#include "XvfbDisplay.hpp"

namespace skewer::testing {

// Starts (or reuses) a virtual display and selects SDL's drivers for window tests: the dummy
// audio driver, X11, and the software renderer shown through X11 itself. The software renderer
// keeps the graphics stack's code generator out of the tests, which deadlocks the sanitizer's full
// unwinding (see SanitizerOptions.cpp), and draws the same pixels on every machine.
class VirtualWindow {
public:
    VirtualWindow() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    }
    bool ok() const { return display_.ok(); }
    const std::string& error() const { return display_.error(); }

private:
    XvfbDisplay display_;
};

// Reads pixels of a PNG as 0xRRGGBB.
class Picture {
public:
    explicit Picture(const std::string& path) {
        if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
            surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Picture() { SDL_FreeSurface(surface_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    bool ok() const { return surface_ != nullptr; }
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }
    unsigned At(int x, int y) const {
        const auto* row = static_cast<const Uint8*>(surface_->pixels) + static_cast<std::ptrdiff_t>(y) * surface_->pitch;
        return reinterpret_cast<const Uint32*>(row)[x] & 0xFFFFFFu;
    }

private:
    SDL_Surface* surface_ = nullptr;
};

} // namespace skewer::testing
