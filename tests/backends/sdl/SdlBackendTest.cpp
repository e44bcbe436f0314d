#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/WindowTestSupport.hpp"
#include "support/LogCapture.hpp"
#include "engine/App.hpp"
#include "engine/render/Art.hpp"
#include "engine/render/Render.hpp"
#include "engine/Input.hpp"
#include "engine/Time.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/sdl/SdlBackend.hpp"

namespace skewer {
namespace {
testing::VirtualWindow* gDisplay = nullptr;

class SdlBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gDisplay = new testing::VirtualWindow();
    }
    static void TearDownTestSuite() {
        delete gDisplay;
        gDisplay = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(gDisplay->ok()) << gDisplay->error();
        auto backend = SdlBackend::Create(450, 800);
        ASSERT_NE(backend, nullptr) << "the window did not open under the virtual display";
        sdl = backend.get();
        app = std::make_unique<App>(std::move(backend));
    }
    void TearDown() override { app.reset(); }

    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    std::vector<InputEvent> PollOnce() {
        std::vector<InputEvent> input;
        AppEvents events;
        sdl->Poll(input, events);
        lastEvents = events;
        return input;
    }
    // What the frame's input state would read after these events.
    static InputState Summed(const std::vector<InputEvent>& events) {
        InputState state;
        for (const InputEvent& e : events) state.Apply(e);
        return state;
    }

    std::unique_ptr<App> app;
    SdlBackend* sdl = nullptr;
    AppEvents lastEvents;
};

using testing::Picture;

::testing::AssertionResult Near(unsigned actual, unsigned expected) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 10)
            return ::testing::AssertionFailure() << ::testing::Message() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(SdlBackendTest, TheScreenshotShowsTheBackgroundTheSpritesAndTheRects) {
    EXPECT_EQ(sdl->ScreenWidth(), 450);
    EXPECT_EQ(sdl->ScreenHeight(), 800);
    constexpr unsigned BG = 0x203040, RED = 0xFF0000, BLUE = 0x0000FF, GREEN = 0x00FF00, WHITE = 0xFFFFFF,
                       YELLOW = 0xFFFF00, MAGENTA = 0xFF00FF;

    Object* cam = app->CreateObject("Main Camera");
    auto* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 4;  // 800 px / 8 units: 100 screen pixels per world unit
    camera->backgroundColor = Color::Hex(BG);
    // A white picture tinted red, one unit square at (1, 2): screen pixels 275..375 × 150..250.
    Object* redObject = app->CreateObject("red");
    redObject->transform().localPosition = {1, 2};
    auto* red = redObject->AddComponent<SpriteRenderer>();
    red->sprite = Art::MakeSprite(Art::NewImage(100, 100, Color::White()), "white");
    red->color = Color::Hex(RED);
    // A 2 × 0.4 unit bar turned upright at (-1, -2): pixels 105..145 × 500..700.
    Object* barObject = app->CreateObject("bar");
    barObject->transform().localPosition = {-1, -2};
    barObject->transform().localAngle = 90;
    barObject->AddComponent<SpriteRenderer>()->sprite = Art::MakeSprite(Art::NewImage(200, 40, Color::Hex(BLUE)), "bar");

    DrawCommand green;  // a plain rectangle: pixels 290..410 × 620..680
    green.kind = DrawCommand::Kind::Rect;
    green.center = {350, 650};
    green.size = {120, 60};
    green.color = Color::Hex(GREEN);
    DrawCommand quarter = green;  // a quarter of a radial fill from twelve o'clock, clockwise
    quarter.center = {100, 200};
    quarter.size = {100, 100};
    quarter.color = Color::Hex(WHITE);
    quarter.fill = FillMode::Radial360;
    quarter.fillAmount = 0.25f;
    DrawCommand pictured = quarter;  // three quarters of a picture, counter-clockwise, tinted
    pictured.kind = DrawCommand::Kind::Image;
    pictured.sprite = Art::MakeSprite(Art::NewImage(8, 8, Color::White()), "white");
    pictured.center = {100, 350};
    pictured.fillAmount = 0.75f;
    pictured.fillClockwise = false;
    pictured.color = Color::Hex(YELLOW);
    DrawCommand half;  // the left half of a picture
    half.kind = DrawCommand::Kind::Image;
    half.sprite = Art::MakeSprite(Art::NewImage(20, 10, Color::Hex(YELLOW)), "yellow");
    half.center = {350, 450};
    half.size = {100, 50};
    half.fill = FillMode::Horizontal;
    half.fillAmount = 0.5f;
    DrawCommand clipped = green;  // a band across the bottom, clipped to its left half
    clipped.center = {225, 775};
    clipped.size = {450, 50};
    clipped.color = Color::Hex(MAGENTA);
    clipped.clipMin = {0, 760};
    clipped.clipMax = {225, 800};
    DrawCommand text;  // a short word, left-aligned in a wide box: pixels 20..430 × 60..140
    text.kind = DrawCommand::Kind::Text;
    text.text = "Skewer";
    text.fontSize = 48;
    text.bold = true;
    text.align = TextAlign::Left;
    text.center = {225, 100};
    text.size = {410, 80};
    text.color = Color::Hex(WHITE);
    sdl->overlay = {green, quarter, pictured, half, clipped, text};

    app->Frame(1.0 / 60);
    const auto path = (std::filesystem::temp_directory_path() / ("skewer-shot-" + std::to_string(getpid()) + ".png")).string();
    ASSERT_TRUE(app->backend().Screenshot(*app, path));
    Picture shot(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(shot.ok()) << IMG_GetError();
    ASSERT_EQ(shot.width(), 450);
    ASSERT_EQ(shot.height(), 800);

    struct Probe {
        const char* what;
        int x, y;
        unsigned color;
    };
    const Probe probes[] = {
        {"background", 10, 10, BG},
        {"tinted sprite", 325, 200, RED},
        {"tinted sprite, near its corner", 278, 153, RED},
        {"beside the sprite", 385, 200, BG},
        {"upright bar", 125, 520, BLUE},
        {"where the bar would lie unturned", 200, 600, BG},
        {"rect", 350, 650, GREEN},
        {"radial fill, top right", 125, 175, WHITE},
        {"radial fill, top left", 75, 175, BG},
        {"radial fill, bottom right", 125, 225, BG},
        {"pictured radial fill, top left", 75, 325, YELLOW},
        {"pictured radial fill, bottom right", 125, 375, YELLOW},
        {"pictured radial fill, top right", 125, 325, BG},
        {"horizontal fill, left half", 320, 450, YELLOW},
        {"horizontal fill, right half", 380, 450, BG},
        {"inside the clip", 100, 780, MAGENTA},
        {"outside the clip", 300, 780, BG},
    };
    for (const Probe& p : probes) EXPECT_TRUE(Near(shot.At(p.x, p.y), p.color)) << p.what;

    auto whiteIn = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Near(shot.At(x, y), WHITE) ? 1 : 0;
        return n;
    };
    EXPECT_GT(whiteIn(20, 60, 60, 140), 50) << "the text starts at the box's left edge";
    EXPECT_EQ(whiteIn(300, 430, 60, 140), 0) << "a short left-aligned text leaves the right of its box";
    EXPECT_EQ(whiteIn(20, 430, 40, 60) + whiteIn(20, 430, 140, 150), 0) << "the text is centred in the box's height";
}

// A sliced picture keeps its border at its own width however far it is stretched; text draws its
// outline around the glyphs and its shadow below them.
TEST_F(SdlBackendTest, SlicedPicturesKeepTheirBorderAndTextDrawsOutlineAndShadow) {
    Image framed = Art::NewImage(30, 30, Color::Hex(0xFF0000));
    Art::FillRect(framed, {10, 10}, {20, 20}, Color::White());
    auto sprite = std::make_shared<Sprite>(*Art::MakeSprite(std::move(framed), "framed"));
    sprite->border = {10, 10, 10, 10};
    DrawCommand sliced;  // pixels 75..375 x 125..275, the red border 10 pixels wide
    sliced.kind = DrawCommand::Kind::Image;
    sliced.sprite = sprite;
    sliced.center = {225, 200};
    sliced.size = {300, 150};
    sliced.slice = sprite->border;
    sliced.sliceScale = 1;
    DrawCommand text;
    text.kind = DrawCommand::Kind::Text;
    text.text = "HI";
    text.fontSize = 90;
    text.face = FontFace::Display;
    text.center = {225, 500};
    text.size = {400, 120};
    text.color = Color::White();
    text.outline = 6;
    text.outlineColor = Color::Hex(0xFF0000);
    text.shadowOffset = {0, 14};
    text.shadowColor = Color::Hex(0x0000FF);
    sdl->overlay = {sliced, text};
    app->Frame(1.0 / 60);
    const auto path = (std::filesystem::temp_directory_path() / ("skewer-sliced-" + std::to_string(getpid()) + ".png")).string();
    ASSERT_TRUE(app->backend().Screenshot(*app, path));
    Picture shot(path);
    ASSERT_TRUE(shot.ok());
    EXPECT_TRUE(Near(shot.At(80, 200), 0xFF0000)) << "the left border";
    EXPECT_TRUE(Near(shot.At(92, 200), 0xFFFFFF)) << "stretched, the border would reach here";
    EXPECT_TRUE(Near(shot.At(225, 130), 0xFF0000)) << "the top border";
    EXPECT_TRUE(Near(shot.At(225, 142), 0xFFFFFF));
    EXPECT_TRUE(Near(shot.At(370, 270), 0xFF0000)) << "the bottom-right corner";
    int white = 0, red = 0, blue = 0;
    for (int y = 440; y < 570; ++y)
        for (int x = 25; x < 425; ++x) {
            const unsigned c = shot.At(x, y);
            const int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
            white += (r > 230 && g > 230 && b > 230) ? 1 : 0;
            red += (r > 200 && g < 60 && b < 60) ? 1 : 0;
            blue += (b > 120 && r < 60 && g < 60) ? 1 : 0;
        }
    EXPECT_GT(white, 300) << "the glyphs";
    EXPECT_GT(red, 300) << "the outline";
    EXPECT_GT(blue, 100) << "the shadow";
    std::filesystem::remove(path);
}

// The software renderer draws a scaled and a sliced picture from copies kept at their drawn size
// once they have stayed at it for a few frames, and they look as when drawn directly.
TEST_F(SdlBackendTest, PicturesKeptAtTheirDrawnSizeLookAsDrawnDirectly) {
    ASSERT_TRUE(sdl->softwareRenderer());
    Image gradient = Art::NewImage(40, 20, Color::White());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            gradient.pixels[static_cast<std::size_t>(y * 40 + x)] = 0xFF000000u | static_cast<unsigned>(x * 6) << 16 |
                                                                   static_cast<unsigned>(y * 12) << 8 | 0x40u;
    DrawCommand scaled;  // pixels 25..225 x 50..150
    scaled.kind = DrawCommand::Kind::Image;
    scaled.sprite = std::make_shared<Sprite>(*Art::MakeSprite(std::move(gradient), "gradient"));
    scaled.center = {125, 100};
    scaled.size = {200, 100};
    scaled.color = Color{1, 1, 1, 0.8f};
    Image framed = Art::NewImage(30, 30, Color::Hex(0xFF0000));
    Art::FillRect(framed, {10, 10}, {20, 20}, Color::White());
    auto sprite = std::make_shared<Sprite>(*Art::MakeSprite(std::move(framed), "framed"));
    sprite->border = {10, 10, 10, 10};
    DrawCommand sliced;  // pixels 75..375 x 225..375
    sliced.kind = DrawCommand::Kind::Image;
    sliced.sprite = sprite;
    sliced.center = {225, 300};
    sliced.size = {300, 150};
    sliced.slice = sprite->border;
    sliced.sliceScale = 1;
    DrawCommand mover;  // changes every frame, so that every frame is drawn
    mover.kind = DrawCommand::Kind::Rect;
    mover.size = {10, 10};
    mover.color = Color::White();
    const auto shoot = [&](const std::string& name) {
        const auto path = (std::filesystem::temp_directory_path() / ("skewer-sized-" + name + std::to_string(getpid()) + ".png")).string();
        EXPECT_TRUE(app->backend().Screenshot(*app, path));
        return path;
    };
    mover.center = {400, 700};
    sdl->overlay = {scaled, sliced, mover};
    app->Frame(1.0 / 60);
    EXPECT_EQ(sdl->picturesKeptAtSize(), 0u);
    const std::string direct = shoot("direct");
    for (int i = 1; i <= 4; ++i) {
        mover.center = {400, 700.0f - static_cast<float>(i) * 20};
        sdl->overlay = {scaled, sliced, mover};
        app->Frame(1.0 / 60);
    }
    EXPECT_EQ(sdl->picturesKeptAtSize(), 2u);
    const std::string kept = shoot("kept");
    Picture a(direct), b(kept);
    ASSERT_TRUE(a.ok() && b.ok());
    int differing = 0;
    for (int y = 40; y < 390; ++y)
        for (int x = 20; x < 390; ++x) differing += Near(a.At(x, y), b.At(x, y)) ? 0 : 1;
    EXPECT_LT(differing, 50) << "pixels that differ between the direct and the kept picture";
    EXPECT_TRUE(Near(b.At(80, 300), 0xFF0000)) << "the sliced picture keeps its border";
    EXPECT_TRUE(Near(b.At(92, 300), 0xFFFFFF));
    std::filesystem::remove(direct);
    std::filesystem::remove(kept);
}

// The window is never smaller than the game lays out in, even where no window manager keeps it so.
TEST_F(SdlBackendTest, TheWindowKeepsItsMinimumSize) {
    sdl->SetWindowSize(100, 120);
    EXPECT_EQ(sdl->ScreenWidth(), SdlBackend::MIN_WIDTH);
    EXPECT_EQ(sdl->ScreenHeight(), SdlBackend::MIN_HEIGHT);
    sdl->SetWindowSize(900, 600);
    EXPECT_EQ(sdl->ScreenWidth(), 900);
    EXPECT_EQ(sdl->ScreenHeight(), 600);
}

TEST_F(SdlBackendTest, AScreenshotBeforeTheFirstFrameFails) {
    testing::LogCapture log;
    EXPECT_FALSE(app->backend().Screenshot(*app, "/tmp/never-written.png"));
    EXPECT_TRUE(log.HasError("no frame has been drawn yet"));
}

TEST_F(SdlBackendTest, PointerKeysTextAndWindowEventsArriveAsInput) {
    PollOnce();  // whatever the window system sent on opening

    using Kind = InputEvent::Kind;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;
    e.button.y = 700;
    Push(e);
    std::vector<InputEvent> in = PollOnce();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].kind, Kind::PointerDown);
    EXPECT_EQ(in[0].position, (Vec2{100, 100}));  // the origin is the bottom-left
    EXPECT_TRUE(Summed(in).pointerHeld);

    e.type = SDL_MOUSEBUTTONUP;
    Push(e);
    e = {};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_ESCAPE;
    Push(e);
    in = PollOnce();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].kind, Kind::PointerUp);
    EXPECT_EQ(in[1].kind, Kind::Key);
    EXPECT_EQ(in[1].key, Key::Back);
    EXPECT_TRUE(Summed(in).backKeyUp);

    // A touch is the pointer too; the mouse is ignored while a finger is down.
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 5;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    Push(e);
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 10;
    e.motion.y = 10;
    Push(e);
    in = PollOnce();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].kind, Kind::PointerDown);
    EXPECT_EQ(in[0].position, (Vec2{225, 600}));

    // Typing and the editing keys reach the game only while a field takes text, in their order.
    auto type = [&](const char* text) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        std::snprintf(t.text.text, sizeof t.text.text, "%s", text);
        Push(t);
        SDL_Event k{};
        k.type = SDL_KEYDOWN;
        k.key.keysym.sym = SDLK_BACKSPACE;
        Push(k);
        k.key.keysym.sym = SDLK_TAB;
        Push(k);
        k.key.keysym.sym = SDLK_RETURN;
        Push(k);
    };
    // Without a field, text and Backspace are nobody's; Tab and Enter are playing keys.
    type("ignored");
    in = PollOnce();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].key, Key::Tab);
    EXPECT_EQ(in[1].key, Key::Enter);
    // Space and the arrows play; a held Space (a key repeat) throws once, held arrows move on.
    for (SDL_Keycode sym : {SDLK_SPACE, SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT}) {
        SDL_Event k{};
        k.type = SDL_KEYDOWN;
        k.key.keysym.sym = sym;
        Push(k);
        k.key.repeat = 1;
        Push(k);
    }
    in = PollOnce();
    const Key played[] = {Key::Space, Key::Up, Key::Up, Key::Down, Key::Down, Key::Left, Key::Left, Key::Right, Key::Right};
    ASSERT_EQ(in.size(), std::size(played));
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(in[i].kind, Kind::Key);
        EXPECT_EQ(in[i].key, played[i]) << i;
    }
    // A game controller: A presses (as Enter), the d-pad moves, B is the back key when let go.
    for (auto [type, button] : {std::pair{SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A},
                                std::pair{SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
                                std::pair{SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B},
                                std::pair{SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_B}}) {
        SDL_Event c{};
        c.type = type;
        c.cbutton.button = static_cast<Uint8>(button);
        Push(c);
    }
    in = PollOnce();
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(in[0].key, Key::Enter);
    EXPECT_EQ(in[1].key, Key::Down);
    EXPECT_EQ(in[2].key, Key::Back);
    sdl->StartTextInput();
    type("h\xC3\xA9");
    in = PollOnce();
    ASSERT_EQ(in.size(), 4u);
    EXPECT_EQ(in[0].kind, Kind::Text);
    EXPECT_EQ(in[0].text, "h\xC3\xA9");
    EXPECT_EQ(in[1].key, Key::Backspace);
    EXPECT_EQ(in[2].key, Key::Tab);
    EXPECT_EQ(in[3].key, Key::Enter);
    sdl->StopTextInput();

    struct WindowCase {
        Uint8 event;
        int pause, focus;
    };
    const WindowCase windows[] = {
        {SDL_WINDOWEVENT_MINIMIZED, 1, 0},
        {SDL_WINDOWEVENT_MINIMIZED, 0, 0},  // already paused
        {SDL_WINDOWEVENT_RESTORED, -1, 0},
        {SDL_WINDOWEVENT_FOCUS_LOST, 0, -1},
        {SDL_WINDOWEVENT_FOCUS_GAINED, 0, 1},
    };
    for (const WindowCase& w : windows) {
        e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = w.event;
        Push(e);
        PollOnce();
        EXPECT_EQ(lastEvents.pauseChange, w.pause) << static_cast<int>(w.event);
        EXPECT_EQ(lastEvents.focusChange, w.focus) << static_cast<int>(w.event);
    }
    e = {};
    e.type = SDL_QUIT;
    Push(e);
    PollOnce();
    EXPECT_TRUE(lastEvents.quitRequested);
}

// What game code saw of the frame's input in its Update.
class PressProbe : public Component {
public:
    int presses = 0;
    int pressesOverUi = 0;

protected:
    void Update() override {
        if (!Input::GetPointerDown()) return;
        ++presses;
        if (Input::IsPointerOverUi()) ++pressesOverUi;
    }
};

TEST_F(SdlBackendTest, AQuickClickTakesTheSamePathAsAnInjectedTap) {
    auto* probe = app->CreateObject("probe")->AddComponent<PressProbe>();
    Canvas* canvas = Ui::CreateCanvas(*app, "Canvas", {450, 800}, 0.5f);
    int clicks = 0;
    Button* ok = Ui::CreateButton(canvas, "OK", "OK", {200, 100});
    ok->onClick += [&] {
        ++clicks;
        ok->object().SetActive(false);  // as a panel's OK hides its panel
    };
    app->Frame(1.0 / 60);
    const Vec2 at = UiRect::Of(&ok->object())->ScreenCenter();

    // Down and up within one frame, as a quick click gives.
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    // Window coordinates have their origin at the top-left (the window is drawn at one pixel per
    // point here, as the input test above shows).
    e.button.x = static_cast<int>(at.x);
    e.button.y = static_cast<int>(static_cast<float>(sdl->ScreenHeight()) - at.y);
    Push(e);
    e.type = SDL_MOUSEBUTTONUP;
    Push(e);
    app->Frame(1.0 / 60);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(probe->presses, 1);
    EXPECT_EQ(probe->pressesOverUi, 1);  // the button's, although it hid itself

    // The same spot with the button gone is a press for the game.
    Push(e);  // an up without a down is nothing
    e.type = SDL_MOUSEBUTTONDOWN;
    Push(e);
    app->Frame(1.0 / 60);
    EXPECT_EQ(probe->presses, 2);
    EXPECT_EQ(probe->pressesOverUi, 1);
}

TEST_F(SdlBackendTest, DeviceServicesUseTheDesktop) {
    testing::LogCapture log;
    sdl->SetClipboard("REF-12345");
    EXPECT_EQ(sdl->GetClipboard(), "REF-12345");
    sdl->Vibrate(-1);
    sdl->Vibrate(40);
    EXPECT_TRUE(log.HasInfo("vibrate (default pattern)"));
    EXPECT_TRUE(log.HasInfo("vibrate 40 ms"));
    EXPECT_FALSE(sdl->PlatformName().empty());
    sdl->Quit();
    PollOnce();
    EXPECT_TRUE(lastEvents.quitRequested);
}

TEST_F(SdlBackendTest, AFrameIsDrawnOnlyWhenThePictureChanges) {
    PollOnce();
    Object* cam = app->CreateObject("Main Camera");
    cam->AddComponent<Camera>()->orthographicSize = 4;
    Object* dot = app->CreateObject("dot");
    dot->AddComponent<SpriteRenderer>()->sprite = Art::MakeSprite(Art::NewImage(10, 10, Color::White()), "white");
    app->AdvanceFrames(10);
    EXPECT_EQ(sdl->framesDrawn(), 1) << "nine frames repeated the first picture";
    dot->transform().localPosition = {1, 0};
    app->AdvanceFrames(3);
    EXPECT_EQ(sdl->framesDrawn(), 2);
    // A window whose content was lost is drawn again, also with the same picture.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    Push(e);
    app->AdvanceFrames(1);
    EXPECT_EQ(sdl->framesDrawn(), 3);
    // The screenshot is of the last picture drawn.
    const std::string shot = (std::filesystem::temp_directory_path() / ("skewer-repeat-" + std::to_string(::getpid()) + ".png")).string();
    EXPECT_TRUE(sdl->Screenshot(*app, shot));
    std::filesystem::remove(shot);
}

TEST_F(SdlBackendTest, AmbientMotionLeftAloneIsDrawnAtItsLowerRate) {
    PollOnce();
    Object* cam = app->CreateObject("Main Camera");
    cam->AddComponent<Camera>()->orthographicSize = 4;
    Object* dot = app->CreateObject("dot");
    dot->AddComponent<SpriteRenderer>()->sprite = Art::MakeSprite(Art::NewImage(10, 10, Color::White()), "white");
    Time::SetAmbientFrameRate(20);
    // Something moves in every frame, as a pulse or a spin does.
    const auto moveFor = [&](int frames) {
        const long long before = sdl->framesDrawn();
        for (int i = 0; i < frames; ++i) {
            dot->transform().localPosition = {dot->transform().localPosition.x > 0 ? 0.0f : 0.01f, 0};
            app->AdvanceFrames(1);
        }
        return sdl->framesDrawn() - before;
    };
    EXPECT_EQ(moveFor(110), 110) << "within two seconds of the start every frame is drawn";
    moveFor(10);
    EXPECT_NEAR(static_cast<double>(moveFor(60)), 20.0, 1.0) << "then twenty a second";
    // A touch brings the full rate back.
    app->Inject(InputEvent::Down({10, 10}));
    app->Inject(InputEvent::Up({10, 10}));
    EXPECT_EQ(moveFor(60), 60);
    // Another scene has its own motion, drawn in full unless it says otherwise.
    app->RegisterScene(7, "Other", [](App&) {});
    ASSERT_TRUE(app->LoadSceneNow("Other"));
    EXPECT_EQ(Time::ambientFrameRate(), 0);
}

TEST_F(SdlBackendTest, AWindowNotInFrontHoldsTheRunAndResumesWhereItWas) {
    PollOnce();  // whatever the window system sent on opening
    Time::SetVSyncCount(0);
    Time::SetTargetFrameRate(60);
    sdl->WaitForNextFrame();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(e);
    PollOnce();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(sdl->WaitForNextFrame(), 0.0) << "no game time passes while away";
    // A trickle: the loop rests rather than spinning at the frame rate.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(SdlBackend::AWAY_POLL_MILLISECONDS / 2));
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Push(e);
    PollOnce();
    EXPECT_GT(sdl->WaitForNextFrame(), 0.0);
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    Push(e);
    PollOnce();
    EXPECT_EQ(sdl->WaitForNextFrame(), 0.0);
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    Push(e);
    PollOnce();
    EXPECT_GT(sdl->WaitForNextFrame(), 0.0);
}

TEST_F(SdlBackendTest, FramesArePacedToTheTargetRateAndLongStallsAreCapped) {
    Time::SetVSyncCount(0);
    Time::SetTargetFrameRate(20);
    sdl->WaitForNextFrame();  // the first frame only starts the clock
    const double paced = sdl->WaitForNextFrame();
    EXPECT_GE(paced, 0.05 - 0.002);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_DOUBLE_EQ(sdl->WaitForNextFrame(), SdlBackend::MAX_FRAME_SECONDS);
}

TEST(SdlBackendWithoutDisplayTest, CreateSaysThatThereIsNoDisplay) {
    const char* had = std::getenv("DISPLAY");
    const std::string saved = had ? had : "";
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    testing::LogCapture log;
    EXPECT_EQ(SdlBackend::Create(), nullptr);
    EXPECT_TRUE(log.HasError("no display found (DISPLAY is not set); run with --headless"));
    if (had) setenv("DISPLAY", saved.c_str(), 1);
}

} // namespace
} // namespace skewer
