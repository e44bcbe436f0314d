#pragma once
// The desktop window: SDL2 for the window, renderer and input, SDL2_ttf for text, SDL2_image for
// PNG files, SDL2_mixer (through SdlAudio) for sound. Text goes through Fonts, which keeps SDL2_ttf
// open for the process.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Backend.hpp"
#include "engine/render/DrawList.hpp"
#include "backends/sdl/SdlAudio.hpp"
#include "backends/sdl/TextCache.hpp"
#include "backends/sdl/TextureCache.hpp"

struct SDL_Window;
struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_FRect;

namespace skewer {

class SdlBackend : public Backend {
public:
    static constexpr int DEFAULT_WIDTH = 450;  // portrait 9:16
    static constexpr int DEFAULT_HEIGHT = 800;
    // The smallest window the game lays out in; a smaller one is put back to this size.
    static constexpr int MIN_WIDTH = 240;
    static constexpr int MIN_HEIGHT = 400;

    // Opens the window; null (with a logged reason) when there is no display or SDL fails.
    static std::unique_ptr<SdlBackend> Create(int width = DEFAULT_WIDTH, int height = DEFAULT_HEIGHT,
                                              const std::string& title = "Skewer Dash");
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    std::string PlatformName() const override;

    void Poll(std::vector<InputEvent>& input, AppEvents& events) override;
    void StartTextInput() override;
    void StopTextInput() override;

    int ScreenWidth() const override { return width_; }
    int ScreenHeight() const override { return height_; }

    // Draws the world for the main camera, then the UI, then `overlay`.
    void Present(App& app) override;
    // Draws the last presented frame again off-screen and writes it as PNG.
    bool Screenshot(App& app, const std::string& path) override;

    int PlayVoice(const AudioClip& clip, float volume, bool loop) override;
    void StopVoice(int voice) override;
    void SetVoiceVolume(int voice, float volume) override;
    bool IsVoicePlaying(int voice) const override;

    void SetClipboard(const std::string& text) override;
    std::string GetClipboard() const override;
    bool OpenURL(const std::string& url) override;
    void Vibrate(int milliseconds) override;
    void Quit() override;

    // Sleeps to honour Time::targetFrameRate (or the display's refresh with vertical sync) and
    // returns the real seconds since the previous frame, at most MAX_FRAME_SECONDS.
    double WaitForNextFrame() override;
    static constexpr double MAX_FRAME_SECONDS = 0.25;
    // While the window is hidden, minimised or not in front, frames come this far apart and
    // carry no game time.
    static constexpr int AWAY_POLL_MILLISECONDS = 100;
    // Frames actually drawn and presented: a frame whose picture repeats the last is not.
    long long framesDrawn() const { return framesDrawn_; }
    // Pictures the software renderer keeps ready at the size they are drawn at.
    std::size_t picturesKeptAtSize() const { return textures_.sizedReady(); }
    static constexpr int WAKE_EARLY_MICROSECONDS = 300;

    // Commands painted over the UI every frame until cleared (diagnostics).
    DrawList overlay;

    bool softwareRenderer() const { return software_; }
    // Resizes the window (kept at least at the minimum size), as a drag of its border would.
    void SetWindowSize(int width, int height);
    // The picture the desktop shows for the window (task bar, title bar, switcher).
    void SetWindowIcon(const Image& icon);
    const std::string& rendererName() const { return rendererName_; }

private:
    SdlBackend() = default;
    bool Open(int width, int height, const std::string& title);
    void UpdateSize();
    void ApplyVSync();
    Vec2 ToScreen(float windowX, float windowY) const;  // window coordinates to pointer pixels
    Vec2 FingerToScreen(float x, float y) const;
    void Render(const DrawList& list, Color background);
    void Draw(const DrawCommand& cmd);
    void DrawQuad(const DrawCommand& cmd, SDL_Texture* texture);
    void DrawRadial(const DrawCommand& cmd, SDL_Texture* texture);
    void DrawSliced(const DrawCommand& cmd, SDL_Texture* texture, const SDL_FRect& dst);
    // Software renderer: draws the picture from a copy kept at the size it is drawn at (see
    // TextureCache::Sized); false when there is none (yet), and nothing was drawn.
    bool DrawReadySized(const DrawCommand& cmd, SDL_Texture* texture, bool opaque);
    static constexpr int MIN_SIZED_PIXELS = 48 * 48;
    void DrawText(const DrawCommand& cmd);
    void SetClip(const DrawCommand& cmd);

    // Game controllers, opened as SDL reports them (those plugged in at start come first): their
    // buttons play, and they rumble for a vibration.
    std::vector<SDL_GameController*> controllers_;
    void ControllerAdded(int deviceIndex);
    void ControllerRemoved(std::int32_t id);  // SDL_JoystickID

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool software_ = false;
    std::string rendererName_;
    bool sdlStarted_ = false;
    bool imgStarted_ = false;
    int width_ = 0;
    int height_ = 0;
    int appliedVSync_ = -1;
    int refreshRate_ = 60;

    SdlAudio audio_;
    TextureCache textures_;
    TextCache texts_;
    DrawList frame_;  // this frame's list, built anew each frame
    DrawList drawn_;  // the last drawn and presented list, kept for screenshots and to skip repeats
    bool redraw_ = true;  // the window's content was lost or changed size: draw even an unchanged list
    Color background_ = Color::Black();
    bool presented_ = false;
    std::int64_t frameNumber_ = 0;
    bool clipOn_ = false;
    int clip_[4] = {0, 0, 0, 0};

    // Input.
    bool held_ = false;
    std::int64_t finger_ = -1;  // the touch that acts as the pointer; -1: none
    bool textInput_ = false;
    bool minimised_ = false;
    bool focused_ = true;  // until the window system says otherwise (a virtual display may never tell)
    bool audioPaused_ = false;
    bool repeated_ = false;  // the last frame repeated the picture before it and was not drawn
    long long framesDrawn_ = 0;
    double lastTouched_ = 0;  // unscaled game time of the player's last input
    double lastDrawn_ = -1;
    bool quitAsked_ = false;

    std::chrono::steady_clock::time_point lastFrame_{};
    bool firstFrame_ = true;
};

} // namespace skewer
