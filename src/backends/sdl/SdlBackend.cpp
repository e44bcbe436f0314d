#include "backends/sdl/SdlBackend.hpp"
#include "backends/ttf/TtfFonts.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/App.hpp"
#include "types/Log.hpp"
#include "engine/render/Render.hpp"
#include "engine/Time.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {
namespace {

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255.0f)); }

SDL_Color ToSdl(Color c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }

bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// The X11 and Wayland drivers need a display server; SDL would only say "No available video
// device", so the reason is named before SDL is asked.
const char* MissingDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string d = driver ? driver : "";
    if (d == "x11") return EnvSet("DISPLAY") ? nullptr : "no display found (DISPLAY is not set); run with --headless";
    if (d == "wayland")
        return EnvSet("WAYLAND_DISPLAY") ? nullptr : "no display found (WAYLAND_DISPLAY is not set); run with --headless";
#if defined(__linux__)
    if (d.empty() && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY"))
        return "no display found (DISPLAY is not set); run with --headless";
#endif
    return nullptr;
}

// A turn counter-clockwise on the screen, in draw pixels (y down).
SDL_FPoint Turn(float x, float y, float c, float s) { return {x * c + y * s, -x * s + y * c}; }

} // namespace

std::unique_ptr<SdlBackend> SdlBackend::Create(int width, int height, const std::string& title) {
    if (const char* why = MissingDisplay()) {
        Log::Error(why);
        return nullptr;
    }
    std::unique_ptr<SdlBackend> backend(new SdlBackend());
    if (!backend->Open(std::max(width, MIN_WIDTH), std::max(height, MIN_HEIGHT), title)) return nullptr;
    return backend;
}

bool SdlBackend::Open(int width, int height, const std::string& title) {
    TtfFonts::Install();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // touches come as touches, the mouse as the mouse
    // A picture drawn in software goes to the window as it is (X11 shared memory), not through a
    // second, OpenGL renderer: where there is no graphics driver that one runs on the processor
    // too, and costs as much again as drawing the frame. The environment may still ask for it.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("the window could not be opened: ") + SDL_GetError() + "; run with --headless");
        return false;
    }
    sdlStarted_ = true;
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!window_) {
        Log::Error(std::string("the window could not be opened: ") + SDL_GetError() + "; run with --headless");
        return false;
    }
    SDL_SetWindowMinimumSize(window_, MIN_WIDTH, MIN_HEIGHT);
    // Without the controller subsystem the game plays on by mouse, touch and keyboard.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        Log::Info(std::string("game controllers are not available: ") + SDL_GetError());

    const Uint32 vsync = Time::vSyncCount() > 0 ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsync);
    if (!renderer_) {
        // No graphics driver (a virtual display, a remote session): draw on the processor.
        Log::Info(std::string("no accelerated renderer (") + SDL_GetError() + "); drawing in software");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer_) {
        Log::Error(std::string("no renderer could be made for the window: ") + SDL_GetError());
        return false;
    }
    appliedVSync_ = vsync ? 1 : 0;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    rendererName_ = info.name ? info.name : "";
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    textures_.Attach(renderer_, info.max_texture_width, info.max_texture_height);
    texts_.Attach(renderer_);
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 && mode.refresh_rate > 0)
        refreshRate_ = mode.refresh_rate;
    UpdateSize();

    imgStarted_ = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;
    // Desktop SDL starts with text input on; it belongs to focused text fields only.
    SDL_StopTextInput();
    audio_.Open();
    Log::Info("window " + std::to_string(width_) + "x" + std::to_string(height_) + ", renderer " + rendererName_);
    return true;
}

SdlBackend::~SdlBackend() {
    for (SDL_GameController* c : controllers_) SDL_GameControllerClose(c);
    texts_.Clear();
    textures_.Clear();
    audio_.Close();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (imgStarted_) IMG_Quit();
    if (sdlStarted_) SDL_Quit();
}

std::string SdlBackend::PlatformName() const { return SDL_GetPlatform(); }

void SdlBackend::UpdateSize() {
    // Not every window manager honours the minimum size (a bare X server has none): the window is
    // put back to it here.
    if (window_) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        if (ww < MIN_WIDTH || wh < MIN_HEIGHT) SDL_SetWindowSize(window_, std::max(ww, MIN_WIDTH), std::max(wh, MIN_HEIGHT));
    }
    int w = 0, h = 0;
    if (renderer_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0 && h > 0) {
        width_ = w;
        height_ = h;
    } else if (window_) {
        SDL_GetWindowSize(window_, &width_, &height_);
    }
}

void SdlBackend::SetWindowSize(int width, int height) {
    if (!window_) return;
    SDL_SetWindowSize(window_, std::max(width, 1), std::max(height, 1));
    UpdateSize();
}

void SdlBackend::SetWindowIcon(const Image& icon) {
    if (!window_ || icon.width <= 0 || icon.height <= 0) return;
    // SDL copies the pixels, so the surface only borrows them for the call.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.pixels.data()), icon.width,
                                                              icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
}

Vec2 SdlBackend::ToScreen(float windowX, float windowY) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const float sx = ww > 0 ? static_cast<float>(width_) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(height_) / static_cast<float>(wh) : 1.0f;
    // Pointer pixels have their origin at the bottom-left.
    return {windowX * sx, static_cast<float>(height_) - windowY * sy};
}

Vec2 SdlBackend::FingerToScreen(float x, float y) const {
    // Touches come as fractions of the window.
    return {x * static_cast<float>(width_), static_cast<float>(height_) * (1 - y)};
}

// ---- input ----

void SdlBackend::Poll(std::vector<InputEvent>& input, AppEvents& events) {
    if (quitAsked_) events.quitRequested = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: events.quitRequested = true; break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        if (!minimised_) {
                            minimised_ = true;
                            events.pauseChange = 1;
                        }
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        if (minimised_) {
                            minimised_ = false;
                            events.pauseChange = -1;
                        }
                        redraw_ = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        events.focusChange = 1;
                        focused_ = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        events.focusChange = -1;
                        focused_ = false;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED: redraw_ = true; break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                        UpdateSize();
                        redraw_ = true;
                        break;
                    default: break;
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID && finger_ < 0)
                    input.push_back(InputEvent::Move(ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || finger_ >= 0) break;
                const Vec2 at = ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                if (e.type == SDL_MOUSEBUTTONDOWN) {
                    held_ = true;
                    input.push_back(InputEvent::Down(at));
                } else if (held_) {
                    held_ = false;
                    input.push_back(InputEvent::Up(at));
                }
                break;
            }
            case SDL_FINGERDOWN:
                // The first finger down is the pointer until it lifts; other fingers are ignored.
                if (finger_ >= 0 || held_) break;
                finger_ = static_cast<std::int64_t>(e.tfinger.fingerId);
                held_ = true;
                input.push_back(InputEvent::Down(FingerToScreen(e.tfinger.x, e.tfinger.y)));
                break;
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                if (static_cast<std::int64_t>(e.tfinger.fingerId) != finger_) break;
                if (e.type == SDL_FINGERUP) {
                    finger_ = -1;
                    held_ = false;
                    input.push_back(InputEvent::Up(FingerToScreen(e.tfinger.x, e.tfinger.y)));
                } else {
                    input.push_back(InputEvent::Move(FingerToScreen(e.tfinger.x, e.tfinger.y)));
                }
                break;
            case SDL_KEYUP:
                if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) input.push_back(InputEvent::Press(Key::Back));
                break;
            case SDL_KEYDOWN:
                if (!textInput_) {
                    // Playing keys: a held Space or Enter throws once, held arrows move on.
                    const SDL_Keycode k = e.key.keysym.sym;
                    if (k == SDLK_UP) input.push_back(InputEvent::Press(Key::Up));
                    if (k == SDLK_DOWN) input.push_back(InputEvent::Press(Key::Down));
                    if (k == SDLK_LEFT) input.push_back(InputEvent::Press(Key::Left));
                    if (k == SDLK_RIGHT) input.push_back(InputEvent::Press(Key::Right));
                    if (e.key.repeat != 0) break;
                    if (k == SDLK_SPACE) input.push_back(InputEvent::Press(Key::Space));
                    if (k == SDLK_RETURN || k == SDLK_KP_ENTER) input.push_back(InputEvent::Press(Key::Enter));
                    if (k == SDLK_TAB) input.push_back(InputEvent::Press(Key::Tab));
                    break;
                }
                // Editing keys belong to a focused field, as typed text does.
                if (e.key.keysym.sym == SDLK_BACKSPACE) input.push_back(InputEvent::Press(Key::Backspace));
                if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) input.push_back(InputEvent::Press(Key::Enter));
                if (e.key.keysym.sym == SDLK_TAB) input.push_back(InputEvent::Press(Key::Tab));
                if ((e.key.keysym.mod & KMOD_CTRL) != 0 && e.key.keysym.sym == SDLK_v) input.push_back(InputEvent::Press(Key::Paste));
                if ((e.key.keysym.mod & KMOD_CTRL) != 0 && e.key.keysym.sym == SDLK_a)
                    input.push_back(InputEvent::Press(Key::SelectAll));
                break;
            case SDL_CONTROLLERDEVICEADDED: ControllerAdded(e.cdevice.which); break;
            case SDL_CONTROLLERDEVICEREMOVED: ControllerRemoved(e.cdevice.which); break;
            case SDL_CONTROLLERBUTTONDOWN:
                switch (e.cbutton.button) {
                    case SDL_CONTROLLER_BUTTON_A: input.push_back(InputEvent::Press(Key::Enter)); break;
                    case SDL_CONTROLLER_BUTTON_DPAD_UP: input.push_back(InputEvent::Press(Key::Up)); break;
                    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: input.push_back(InputEvent::Press(Key::Down)); break;
                    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: input.push_back(InputEvent::Press(Key::Left)); break;
                    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: input.push_back(InputEvent::Press(Key::Right)); break;
                    default: break;
                }
                break;
            case SDL_CONTROLLERBUTTONUP:
                // B is the back key, taken when let go as the keyboard's Escape is.
                if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B) input.push_back(InputEvent::Press(Key::Back));
                break;
            case SDL_TEXTINPUT:
                if (textInput_) input.push_back(InputEvent::Typed(e.text.text));
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                // The renderer lost its textures; they are made again on their next use.
                textures_.Clear();
                texts_.Clear();
                break;
            default: break;
        }
    }
}

void SdlBackend::StartTextInput() {
    textInput_ = true;
    SDL_StartTextInput();
}

void SdlBackend::StopTextInput() {
    textInput_ = false;
    SDL_StopTextInput();
}

// ---- drawing ----

void SdlBackend::ApplyVSync() {
    const int want = Time::vSyncCount() > 0 ? 1 : 0;
    if (want == appliedVSync_) return;
    appliedVSync_ = want;
    SDL_RenderSetVSync(renderer_, want);
}

void SdlBackend::Present(App& app) {
    ApplyVSync();
    ++frameNumber_;
    frame_.clear();
    BuildWorldDrawList(app, frame_);
    app.ui().AppendDrawCommands(frame_);
    frame_.insert(frame_.end(), overlay.begin(), overlay.end());
    const Color background = WorldBackgroundColor();
    // Nothing moved, nothing changed: the window keeps the last picture and the processor rests
    // (the software renderer spends most of a frame on drawing).
    const InputState& in = app.input();
    if (in.pointerDown || in.pointerUp || in.pointerHeld || in.backKeyUp || !in.text.empty() || in.backspace || in.submit ||
        in.tab)
        lastTouched_ = Time::unscaledTimeAsDouble();
    // A screen of ambient motion, left alone for a while, is drawn at its lower rate.
    const int ambient = Time::ambientFrameRate();
    const bool ambientWait = ambient > 0 && Time::unscaledTimeAsDouble() - lastTouched_ >= Time::AMBIENT_AFTER_SECONDS &&
                             Time::unscaledTimeAsDouble() - lastDrawn_ < 1.0 / ambient - 1e-6;
    repeated_ = presented_ && !redraw_ && (ambientWait || (background == background_ && frame_ == drawn_));
    if (repeated_) return;
    lastDrawn_ = Time::unscaledTimeAsDouble();
    background_ = background;
    Render(frame_, background_);
    SDL_RenderPresent(renderer_);
    presented_ = true;
    redraw_ = false;
    ++framesDrawn_;
    std::swap(frame_, drawn_);
    texts_.EndFrame(frameNumber_);
    if (frameNumber_ % 120 == 0) textures_.Sweep();
}

void SdlBackend::Render(const DrawList& list, Color background) {
    const SDL_Color bg = ToSdl(background);
    SDL_RenderSetClipRect(renderer_, nullptr);
    clipOn_ = false;
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(renderer_);
    for (const DrawCommand& cmd : list) Draw(cmd);
    SDL_RenderSetClipRect(renderer_, nullptr);
    clipOn_ = false;
}

void SdlBackend::SetClip(const DrawCommand& cmd) {
    const bool want = cmd.clipMax.x > cmd.clipMin.x && cmd.clipMax.y > cmd.clipMin.y;
    if (!want) {
        if (clipOn_) SDL_RenderSetClipRect(renderer_, nullptr);
        clipOn_ = false;
        return;
    }
    const int x0 = static_cast<int>(std::floor(cmd.clipMin.x)), y0 = static_cast<int>(std::floor(cmd.clipMin.y));
    const int x1 = static_cast<int>(std::ceil(cmd.clipMax.x)), y1 = static_cast<int>(std::ceil(cmd.clipMax.y));
    if (clipOn_ && clip_[0] == x0 && clip_[1] == y0 && clip_[2] == x1 && clip_[3] == y1) return;
    const SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderSetClipRect(renderer_, &r);
    clipOn_ = true;
    clip_[0] = x0;
    clip_[1] = y0;
    clip_[2] = x1;
    clip_[3] = y1;
}

void SdlBackend::Draw(const DrawCommand& cmd) {
    if (cmd.color.a <= 0 || !(cmd.size.x > 0) || !(cmd.size.y > 0)) return;
    SetClip(cmd);
    switch (cmd.kind) {
        case DrawCommand::Kind::Text: DrawText(cmd); break;
        case DrawCommand::Kind::Rect: DrawQuad(cmd, nullptr); break;
        case DrawCommand::Kind::Image: {
            // A picture-less image paints its colour, as an image element without a sprite does.
            bool opaque = false;
            SDL_Texture* texture = cmd.sprite && cmd.sprite->image ? textures_.Get(cmd.sprite->image, &opaque) : nullptr;
            if (cmd.sprite && cmd.sprite->image && !texture) break;
            if (texture && software_ && DrawReadySized(cmd, texture, opaque)) break;
            // An opaque picture drawn without fading is copied, not blended: much cheaper on the
            // software renderer (the backdrop covers the whole window every frame).
            if (texture) SDL_SetTextureBlendMode(texture, opaque && cmd.color.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            DrawQuad(cmd, texture);
            break;
        }
    }
}

bool SdlBackend::DrawReadySized(const DrawCommand& cmd, SDL_Texture* texture, bool opaque) {
    // Only a whole, upright, unmirrored picture of some size: small ones cost little to scale, and
    // a turned one is turned and scaled in one step anyway.
    const bool turned = std::fmod(std::fabs(cmd.angle), 360.0f) > 1e-3f;
    if (cmd.fill != FillMode::None || turned || cmd.flipX) return false;
    const int w = static_cast<int>(std::lround(cmd.size.x)), h = static_cast<int>(std::lround(cmd.size.y));
    if (w * h < MIN_SIZED_PIXELS) return false;
    const bool sliced = cmd.slice.any();
    int tw = 0, th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    if (!sliced && tw == w && th == h) return false;  // already its own size
    // A sliced picture is known by its scale too; a plain one is one variant.
    const int variant = sliced ? 1 + static_cast<int>(std::lround(cmd.sliceScale * 1000)) : 0;
    bool painted = false;
    SDL_Texture* ready = textures_.Sized(cmd.sprite->image, w, h, variant, framesDrawn_, [&](SDL_Texture* target) {
        painted = true;
        SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
        if (SDL_SetRenderTarget(renderer_, target) != 0) return false;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        SDL_GetTextureBlendMode(texture, &mode);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);  // the picture's own pixels, alpha and all
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
        if (sliced) {
            DrawCommand plain = cmd;
            plain.color = Color::White();
            DrawSliced(plain, texture, SDL_FRect{0, 0, static_cast<float>(w), static_cast<float>(h)});
        } else {
            SDL_RenderCopy(renderer_, texture, nullptr, nullptr);
        }
        SDL_SetTextureBlendMode(texture, mode);
        return SDL_SetRenderTarget(renderer_, previous) == 0;
    });
    if (painted) {
        // A change of target resets the clip: set this command's again.
        clipOn_ = false;
        SDL_RenderSetClipRect(renderer_, nullptr);
        SetClip(cmd);
    }
    if (!ready) return false;
    const SDL_Color c = ToSdl(cmd.color);
    SDL_SetTextureBlendMode(ready, opaque && !sliced && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(ready, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(ready, c.a);
    const SDL_Rect dst{static_cast<int>(std::lround(cmd.center.x - cmd.size.x * 0.5f)),
                       static_cast<int>(std::lround(cmd.center.y - cmd.size.y * 0.5f)), w, h};
    SDL_RenderCopy(renderer_, ready, nullptr, &dst);
    return true;
}

void SdlBackend::DrawQuad(const DrawCommand& cmd, SDL_Texture* texture) {
    if (cmd.fill == FillMode::Radial360) {
        DrawRadial(cmd, texture);
        return;
    }
    // The part that shows, as fractions of the drawn rectangle (left to right, top to bottom):
    // a horizontal fill grows from the left, a vertical one from the bottom.
    const float amount = cmd.fill == FillMode::None ? 1.0f : Clamp01(cmd.fillAmount);
    if (amount <= 0) return;
    float fx0 = 0, fx1 = 1, fy0 = 0, fy1 = 1;
    if (cmd.fill == FillMode::Horizontal) fx1 = amount;
    if (cmd.fill == FillMode::Vertical) fy0 = 1 - amount;

    const float left = cmd.center.x - cmd.size.x * 0.5f, top = cmd.center.y - cmd.size.y * 0.5f;
    const SDL_FRect dst{left + fx0 * cmd.size.x, top + fy0 * cmd.size.y, (fx1 - fx0) * cmd.size.x, (fy1 - fy0) * cmd.size.y};
    const SDL_Color c = ToSdl(cmd.color);
    const bool turned = std::fmod(std::fabs(cmd.angle), 360.0f) > 1e-3f;

    if (texture && cmd.slice.any() && cmd.fill == FillMode::None && !turned) {
        DrawSliced(cmd, texture, dst);
        return;
    }
    if (texture) {
        int tw = 0, th = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        // The picture is mirrored after cropping, so the shown part of a mirrored picture is the
        // opposite end of the texture.
        const float u0 = cmd.flipX ? 1 - fx1 : fx0, u1 = cmd.flipX ? 1 - fx0 : fx1;
        const SDL_Rect src{static_cast<int>(std::lround(u0 * static_cast<float>(tw))),
                           static_cast<int>(std::lround(fy0 * static_cast<float>(th))),
                           std::max(1, static_cast<int>(std::lround((u1 - u0) * static_cast<float>(tw)))),
                           std::max(1, static_cast<int>(std::lround((fy1 - fy0) * static_cast<float>(th))))};
        SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(texture, c.a);
        // Turned about the centre of the whole rectangle, not of the shown part.
        const SDL_FPoint pivot{cmd.center.x - dst.x, cmd.center.y - dst.y};
        SDL_RenderCopyExF(renderer_, texture, &src, &dst, -cmd.angle, &pivot, cmd.flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        return;
    }
    if (!turned) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(renderer_, &dst);
        return;
    }
    const float r = cmd.angle * DEG2RAD, co = std::cos(r), si = std::sin(r);
    const float xs[2] = {dst.x - cmd.center.x, dst.x + dst.w - cmd.center.x};
    const float ys[2] = {dst.y - cmd.center.y, dst.y + dst.h - cmd.center.y};
    std::array<SDL_Vertex, 4> v{};
    for (int i = 0; i < 4; ++i) {
        const SDL_FPoint p = Turn(xs[(i == 1 || i == 2) ? 1 : 0], ys[i >= 2 ? 1 : 0], co, si);
        v[static_cast<std::size_t>(i)] = SDL_Vertex{{cmd.center.x + p.x, cmd.center.y + p.y}, c, {0, 0}};
    }
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, nullptr, v.data(), 4, indices, 6);
}

void SdlBackend::DrawSliced(const DrawCommand& cmd, SDL_Texture* texture, const SDL_FRect& dst) {
    int tw = 0, th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    const SDL_Color c = ToSdl(cmd.color);
    SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(texture, c.a);
    const SpriteBorder& b = cmd.slice;
    // Three columns and three rows, in picture pixels and in screen pixels.
    const int sx[4] = {0, static_cast<int>(b.left), tw - static_cast<int>(b.right), tw};
    const int sy[4] = {0, static_cast<int>(b.top), th - static_cast<int>(b.bottom), th};
    // Whole pixels: pieces placed at fractions would leave seams between them.
    const float k = cmd.sliceScale;
    auto px = [](float v) { return static_cast<int>(std::lround(v)); };
    const int dx[4] = {px(dst.x), px(dst.x + b.left * k), px(dst.x + dst.w - b.right * k), px(dst.x + dst.w)};
    const int dy[4] = {px(dst.y), px(dst.y + b.top * k), px(dst.y + dst.h - b.bottom * k), px(dst.y + dst.h)};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const SDL_Rect src{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
            const SDL_Rect to{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
            if (src.w <= 0 || src.h <= 0 || to.w <= 0 || to.h <= 0) continue;
            SDL_RenderCopy(renderer_, texture, &src, &to);
        }
}

void SdlBackend::DrawRadial(const DrawCommand& cmd, SDL_Texture* texture) {
    // A fan from the centre: the shown part starts at twelve o'clock and sweeps clockwise (or
    // counter-clockwise) through `fillAmount` of the full turn, reaching the rectangle's edge.
    const float amount = Clamp01(cmd.fillAmount);
    if (amount <= 0) return;
    const float hw = cmd.size.x * 0.5f, hh = cmd.size.y * 0.5f;
    const float sweep = amount * 2 * PI;
    const float corner = std::atan2(hw, hh);  // the top-right corner, clockwise from the top
    const float breaks[4] = {corner, PI - corner, PI + corner, 2 * PI - corner};
    const float dir = cmd.fillClockwise ? 1.0f : -1.0f;
    const float r = cmd.angle * DEG2RAD, co = std::cos(r), si = std::sin(r);
    const SDL_Color c = ToSdl(cmd.color);
    if (texture) {
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }

    // At most 4 corners plus the two ends and enough steps to keep a circle picture round.
    std::array<SDL_Vertex, 40> v{};
    std::array<int, 120> indices{};
    std::size_t n = 0;
    auto add = [&](float a) {
        const float dx = std::sin(a) * dir, dy = -std::cos(a);
        const float k = std::max(std::fabs(dx) / hw, std::fabs(dy) / hh);
        const float x = dx / k, y = dy / k;
        const SDL_FPoint p = Turn(x, y, co, si);
        // SDL refuses coordinates even a rounding error outside 0..1.
        float u = Clamp01(0.5f + x / (2 * hw));
        if (cmd.flipX) u = 1 - u;
        v[n++] = SDL_Vertex{{cmd.center.x + p.x, cmd.center.y + p.y}, c, {u, Clamp01(0.5f + y / (2 * hh))}};
    };
    v[n++] = SDL_Vertex{{cmd.center.x, cmd.center.y}, c, {0.5f, 0.5f}};
    add(0);
    constexpr int STEPS = 32;
    int nextBreak = 0;
    for (int i = 1; i <= STEPS; ++i) {
        const float a = sweep * static_cast<float>(i) / STEPS;
        while (nextBreak < 4 && breaks[nextBreak] < a) add(breaks[nextBreak++]);
        add(a);
    }
    std::size_t k = 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        indices[k++] = 0;
        indices[k++] = static_cast<int>(i);
        indices[k++] = static_cast<int>(i + 1);
    }
    SDL_RenderGeometry(renderer_, texture, v.data(), static_cast<int>(n), indices.data(), static_cast<int>(k));
}

void SdlBackend::DrawText(const DrawCommand& cmd) {
    if (cmd.text.empty()) return;
    const int box = static_cast<int>(std::lround(cmd.size.x));
    const int outline = cmd.outlineColor.a > 0 ? static_cast<int>(std::lround(cmd.outline)) : 0;
    const bool shadow = cmd.shadowColor.a > 0;
    const TextCache::Text t =
        texts_.Get(cmd.text, cmd.fontSize, cmd.bold, cmd.align, box, frameNumber_, cmd.face, outline, shadow);
    if (!t.texture) return;
    const float left = cmd.center.x - cmd.size.x * 0.5f;
    float x = left;
    if (cmd.align == TextAlign::Center) x = cmd.center.x - static_cast<float>(t.width) * 0.5f;
    if (cmd.align == TextAlign::Right) x = left + cmd.size.x - static_cast<float>(t.width);
    const float x0 = std::round(x), y0 = std::round(cmd.center.y - static_cast<float>(t.height) * 0.5f);
    // Shadow, then outline, then the glyphs, all turned about the text's centre.
    auto draw = [&](SDL_Texture* texture, int w, int h, float dx, float dy, Color color) {
        if (!texture || color.a <= 0) return;
        const SDL_Color c = ToSdl(color);
        SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(texture, c.a);
        const SDL_FRect dst{x0 + dx, y0 + dy, static_cast<float>(w), static_cast<float>(h)};
        const SDL_FPoint pivot{cmd.center.x - dst.x, cmd.center.y - dst.y};
        SDL_RenderCopyExF(renderer_, texture, nullptr, &dst, -cmd.angle, &pivot, SDL_FLIP_NONE);
    };
    const TextCache::Layer& sh = t.shadow;
    draw(sh.texture, sh.width, sh.height, cmd.shadowOffset.x - static_cast<float>(sh.offset),
         cmd.shadowOffset.y - static_cast<float>(sh.offset), cmd.shadowColor);
    const TextCache::Layer& ol = t.outline;
    draw(ol.texture, ol.width, ol.height, -static_cast<float>(ol.offset), -static_cast<float>(ol.offset), cmd.outlineColor);
    draw(t.texture, t.width, t.height, 0, 0, cmd.color);
}

bool SdlBackend::Screenshot(App&, const std::string& path) {
    if (!presented_ || width_ <= 0 || height_ <= 0) {
        Log::Error("no frame has been drawn yet; there is no screenshot to save");
        return false;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        Log::Error(std::string("the screenshot could not be taken: ") + SDL_GetError());
        return false;
    }
    // The last frame is drawn again into a texture of its own: the window's buffer is not
    // readable once presented.
    SDL_Texture* target = SDL_RenderTargetSupported(renderer_)
                              ? SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width_, height_)
                              : nullptr;
    if (target) SDL_SetRenderTarget(renderer_, target);
    Render(drawn_, background_);
    const bool read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0;
    if (target) {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_DestroyTexture(target);
    }
    bool saved = false;
    if (!read) {
        Log::Error(std::string("the screenshot could not be read: ") + SDL_GetError());
    } else if (IMG_SavePNG(surface, path.c_str()) != 0) {
        Log::Error("the screenshot could not be saved to " + path + ": " + IMG_GetError());
    } else {
        saved = true;
    }
    SDL_FreeSurface(surface);
    return saved;
}

// ---- audio ----

int SdlBackend::PlayVoice(const AudioClip& clip, float volume, bool loop) { return audio_.Play(clip, volume, loop); }
void SdlBackend::StopVoice(int voice) { audio_.Stop(voice); }
void SdlBackend::SetVoiceVolume(int voice, float volume) { audio_.SetVolume(voice, volume); }
bool SdlBackend::IsVoicePlaying(int voice) const { return audio_.IsPlaying(voice); }

// ---- device ----

void SdlBackend::SetClipboard(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) Log::Error(std::string("the clipboard could not be set: ") + SDL_GetError());
}

std::string SdlBackend::GetClipboard() const {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

bool SdlBackend::OpenURL(const std::string& url) {
    if (SDL_OpenURL(url.c_str()) == 0) return true;
    Log::Error(std::string("the link could not be opened: ") + SDL_GetError());
    return false;
}

void SdlBackend::Vibrate(int milliseconds) {
    // A desktop vibrates through a game controller's rumble, when one is plugged in.
    constexpr int DEFAULT_PATTERN_MS = 400;
    const Uint32 duration = static_cast<Uint32>(milliseconds < 0 ? DEFAULT_PATTERN_MS : milliseconds);
    bool rumbled = false;
    for (SDL_GameController* c : controllers_) rumbled = SDL_GameControllerRumble(c, 0xC000, 0xC000, duration) == 0 || rumbled;
    if (rumbled) return;
    Log::Info(milliseconds < 0 ? std::string("vibrate (default pattern); this device has no vibrator")
                               : "vibrate " + std::to_string(milliseconds) + " ms; this device has no vibrator");
}

void SdlBackend::Quit() { quitAsked_ = true; }

void SdlBackend::ControllerAdded(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) return;
    // Opening one twice gives the same handle; it is kept once.
    if (std::find(controllers_.begin(), controllers_.end(), c) != controllers_.end()) {
        SDL_GameControllerClose(c);
        return;
    }
    controllers_.push_back(c);
    const char* name = SDL_GameControllerName(c);
    Log::Info(std::string("game controller ") + (name ? name : "(unnamed)") + " connected");
}

void SdlBackend::ControllerRemoved(std::int32_t id) {
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == id) {
            SDL_GameControllerClose(*it);
            controllers_.erase(it);
            return;
        }
}

// ---- frame pacing ----

double SdlBackend::WaitForNextFrame() {
    using Clock = std::chrono::steady_clock;
    if (firstFrame_) {
        firstFrame_ = false;
        lastFrame_ = Clock::now();
        return 1.0 / 60.0;
    }
    // Hidden, minimised or behind another window: the run holds where it is (no game time passes),
    // the sound with it, and the loop only looks for the window's events a few times a second.
    const bool away = minimised_ || !focused_;
    if (away != audioPaused_) {
        audio_.Pause(away);
        audioPaused_ = away;
    }
    if (away) {
        std::this_thread::sleep_for(std::chrono::milliseconds(AWAY_POLL_MILLISECONDS));
        lastFrame_ = Clock::now();
        return 0;
    }
    // With vertical sync the display paces the frames; the floor below only keeps a display that
    // does not block (a virtual one) from spinning. A frame that is not drawn does not wait for
    // the display, so the floor also paces the frames that repeat the last picture.
    double interval = 0;
    if (Time::vSyncCount() > 0)
        interval = 0.9 * Time::vSyncCount() / std::max(refreshRate_, 1);
    else if (Time::targetFrameRate() > 0)
        interval = 1.0 / Time::targetFrameRate();
    if (repeated_) interval = std::max(interval, 1.0 / 60.0);
    // Sleeps until just before the frame is due and no further: a sleep ends up to about a
    // millisecond late, so waking early keeps the frames on time without spinning on the processor.
    const auto due = lastFrame_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    const auto wake = due - std::chrono::microseconds(WAKE_EARLY_MICROSECONDS);
    if (Clock::now() < wake) std::this_thread::sleep_until(wake);
    const auto now = Clock::now();
    const double dt = std::chrono::duration<double>(now - lastFrame_).count();
    lastFrame_ = now;
    return std::min(dt, MAX_FRAME_SECONDS);
}

} // namespace skewer
