// skewer-icon FILE [SIZE]: writes the game's icon (a wheel with knives in it) as a PNG. The icon
// is made at build time from the game's own procedural art, so the repository carries no binary
// picture.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "scenes/GameArt.hpp"

using namespace skewer;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: skewer-icon FILE [SIZE]\n");
        return 2;
    }
    const int size = argc > 2 ? std::clamp(std::atoi(argv[2]), 16, 1024) : 256;
    Image icon = GameArt::AppIcon(size);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), size, size, 32, size * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface || IMG_SavePNG(surface, argv[1]) != 0) {
        std::fprintf(stderr, "skewer-icon: cannot write %s: %s\n", argv[1], SDL_GetError());
        return 1;
    }
    SDL_FreeSurface(surface);
    return 0;
}
