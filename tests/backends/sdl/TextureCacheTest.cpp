#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "support/LogCapture.hpp"
#include "engine/render/DrawList.hpp"
#include "backends/sdl/TextureCache.hpp"

namespace skewer {
namespace {

// A software renderer on a plain surface: textures without a window or a display.
class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        cache.Attach(renderer, 32, 32);
    }
    void TearDown() override {
        cache.Clear();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }

    static std::shared_ptr<Image> Picture(int width, int height, std::size_t pixels) {
        auto image = std::make_shared<Image>();
        image->width = width;
        image->height = height;
        image->pixels.assign(pixels, 0xFF336699u);
        return image;
    }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    TextureCache cache;
};

TEST_F(TextureCacheTest, APictureThatFailsIsRememberedNotRetriedEveryFrame) {
    testing::LogCapture log;
    struct {
        const char* why;
        std::shared_ptr<Image> image;
    } failing[] = {
        {"larger than the renderer takes", Picture(64, 8, 64 * 8)},
        {"fewer pixels than its size", Picture(8, 8, 10)},
    };
    for (const auto& f : failing) {
        SCOPED_TRACE(f.why);
        const std::size_t before = cache.failures();
        for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(cache.Get(f.image), nullptr);
        EXPECT_EQ(cache.failures(), before + 1);
    }
    EXPECT_EQ(log.errors.size(), 2u);

    // A good picture gets its texture once and keeps it.
    const auto good = Picture(16, 16, 16 * 16);
    SDL_Texture* texture = cache.Get(good);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(cache.Get(good), texture);
    EXPECT_EQ(cache.size(), 3u);

    // Once a failed picture is gone, its record goes with the next sweep.
    failing[0].image.reset();
    cache.Sweep();
    EXPECT_EQ(cache.size(), 2u);
}

// A picture asked for at one size in frames in a row is painted once at that size and kept; one
// whose size changes every frame never is; a paint that fails is not tried again; a sweep drops
// what was not drawn since the sweep before.
TEST_F(TextureCacheTest, APictureDrawnAtOneSizeIsKeptAtThatSize) {
    const auto picture = Picture(8, 8, 8 * 8);
    int paints = 0;
    auto paint = [&](SDL_Texture* target) {
        ++paints;
        int w = 0, h = 0;
        SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
        return w == 24 && h == 16;
    };
    std::int64_t frame = 0;
    for (; frame < TextureCache::READY_AFTER_FRAMES - 1; ++frame)
        EXPECT_EQ(cache.Sized(picture, 24, 16, 0, frame, paint), nullptr) << frame;
    SDL_Texture* ready = cache.Sized(picture, 24, 16, 0, frame++, paint);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(cache.Sized(picture, 24, 16, 0, frame, paint), ready);
    EXPECT_EQ(cache.Sized(picture, 24, 16, 0, frame++, paint), ready) << "asked twice in one frame";
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(cache.sizedReady(), 1u);

    for (int i = 0; i < 10; ++i) EXPECT_EQ(cache.Sized(picture, 10 + i, 10, 0, frame++, paint), nullptr) << "animated";
    EXPECT_EQ(paints, 1);
    // Asked for every other frame only: never in a row.
    for (int i = 0; i < 6; ++i, frame += 2) EXPECT_EQ(cache.Sized(picture, 30, 30, 0, frame, paint), nullptr);

    for (int i = 0; i < 6; ++i) EXPECT_EQ(cache.Sized(picture, 20, 20, 0, frame++, paint), nullptr) << "the paint failed";
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(cache.Sized(picture, 24, 16, 1, frame, paint), nullptr) << "another variant is another copy";

    cache.Sweep();  // everything was drawn since the last sweep
    EXPECT_EQ(cache.sizedReady(), 1u);
    cache.Sized(picture, 8, 8, 0, frame + 1, paint);
    cache.Sweep();  // the copy at 24x16 was not drawn since the sweep before
    EXPECT_EQ(cache.sizedReady(), 0u);
}

} // namespace
} // namespace skewer
