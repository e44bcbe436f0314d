/*
 * Builds the object trees that the home and game scenes share and hands their widgets to the
 * components that run them. BuildShared is the entry: it makes the scene's controller, gives it
 * the template of the persistent root, then adds services, toasts, shop and settings. The shop and
 * settings panels are built complete but inactive, and their components hold the objects needed to
 * show them. Label, MakeButton and MakeCard put the game's look on the widgets and are also open
 * to other scene code.
 */
#include "scenes/HomePanels.hpp"

#include "game/GameManager.hpp"
#include "game/GeneralFunction.hpp"
#include "game/KnifeShop.hpp"
#include "game/ScreenFader.hpp"
#include "game/SettingUI.hpp"
#include "game/Toast.hpp"
#include "engine/render/Art.hpp"
#include "engine/audio/Audio.hpp"
#include "scenes/GameArt.hpp"
#include "look/GameUi.hpp"
#include "look/UiArt.hpp"
#include "scenes/HomeKnives.hpp"
#include "api_client/GeneralHTTPService.hpp"
#include "shell/FirebaseController.hpp"
#include "shell/ImageDownloader.hpp"
#include "shell/PackageInstanceKeeper.hpp"

namespace skewer::HomePanels {

namespace {
// Passes null through, but callers here use the result unchecked, which holds because they pass
// widgets that exist.
UiRect* Rect(Component* c) { return c ? UiRect::Of(&c->object()) : nullptr; }

// The lock over a knife not owned: a padlock.
SpriteRef Padlock() {
    // Painted on the first call and shared by every shop tile after that.
    static SpriteRef sprite = [] {
        Image img = Art::NewImage(64, 80);
        Art::FillRing(img, {32, 30}, 12, 20, Color::White());
        Art::FillRect(img, {0, 30}, {64, 44}, Color::Clear());
        Art::FillRoundedRect(img, {8, 34}, {56, 78}, 8, Color::White());
        Art::FillCircle(img, {32, 52}, 6, Color::Hex(0x000000, 0.5f));
        Art::FillRect(img, {30, 52}, {34, 66}, Color::Hex(0x000000, 0.5f));
        return Art::MakeSprite(std::move(img), "padlock");
    }();
    return sprite;
}

// A white rounded frame, 8 pixels wide on each side. It is white so that the image's colour
// decides the tint; the shop tile passes ACCENT.
SpriteRef SelectionFrame() {
    static SpriteRef sprite = [] {
        Image img = Art::NewImage(96, 96);
        Art::FillRoundedRect(img, {0, 0}, {96, 96}, 18, Color::White());
        // Keep only the rim: what the inner shape covers becomes transparent.
        Image inner = Art::NewImage(96, 96);
        Art::FillRoundedRect(inner, {8, 8}, {88, 88}, 11, Color::White());
        // Alpha sits in the top byte of a pixel. Where the inner shape is opaque, keep is 0 and
        // the pixel vanishes; outside it keep is 1 and nothing changes; on its smoothed edge, an
        // inner alpha near 128 leaves about half. Both images must have the same size, since one
        // index serves both.
        for (std::size_t i = 0; i < img.pixels.size(); ++i) {
            const float keep = 1.0f - static_cast<float>(inner.pixels[i] >> 24) / 255.0f;
            const auto alpha = static_cast<std::uint32_t>(static_cast<float>(img.pixels[i] >> 24) * keep);
            img.pixels[i] = (alpha << 24) | (img.pixels[i] & 0xFFFFFFu);
        }
        return Art::MakeSprite(std::move(img), "selection_frame");
    }();
    return sprite;
}

// The apple counter is on screen in both scenes: top left on the home screen (the top right is the
// account panel's), top right in the game, where the cut apples fly to it.
class AppleCounterPlacement : public Component {
public:
    Ref<UiRect> corner;
    Ref<UiImage> icon;
    Ref<Text> count;

protected:
    void OnCreate() override {
        // Moves the counter on each later scene load; Start handles the scene that is already
        // active when the counter is made.
        Subscribe(app().sceneLoaded, [this](const std::string& scene, int) { Apply(scene); });
    }
    void Start() override { Apply(app().activeSceneName()); }

private:
    void Apply(const std::string& scene) {
        // GameMasterTemplate fills these references only after it has added the component, so an
        // early call finds them empty and changes nothing.
        if (!corner || !icon || !count) return;
        // Any scene with another name gets the right-hand layout, so renaming the home scene means
        // changing this string too.
        if (scene == "HomeScene") {
            corner->Place({0, 1}, {40, -245}, {300, 80});
            Rect(icon.get())->Place({0, 0.5f}, {0, 0}, {64, 64});
            Rect(count.get())->Place({0, 0.5f}, {80, 0}, {220, 80});
            count->alignment = TextAlign::Left;
        } else {
            corner->Place({1, 1}, {-40, -40}, {300, 90});
            Rect(icon.get())->Place({1, 0.5f}, {-10, 0}, {76, 76});
            Rect(count.get())->Place({1, 0.5f}, {-100, 0}, {200, 90});
            // With the icon at the right edge, right alignment lets a longer number grow to the
            // left, away from the icon. At home the sides are swapped.
            count->alignment = TextAlign::Right;
        }
    }
};

// Makes one root that owns both the apple counter's canvas and the fader's canvas, so the two stay
// and go with it.
Template GameMasterTemplate() {
    return [](App& app) {
        Object* root = app.CreateObject("GameMaster");
        root->AddComponent<GameMaster>();
        auto* general = root->AddComponent<GeneralFunction>();

        Canvas* apples = Ui::CreateCanvas(app, "AppleCanvas", REFERENCE, 0.5f, APPLES_ORDER);
        apples->fitStage = true;  // in the game's letterboxed stage, beside the play labels
        // At home it fills the window: it scales as the menu's canvas does, beside the points.
        apples->object().AddComponent<CanvasHelper>();
        apples->object().transform().SetParent(root, false);
        UiRect* corner = Ui::CreateElement(apples, "appleCounter", {300, 80});
        corner->Place({0, 1}, {40, -245}, {300, 80});
        UiImage* icon = Ui::CreateImage(corner, "AppleIcon", GameArt::Apple(), {64, 64});
        Rect(icon)->Place({0, 0.5f}, {0, 0}, {64, 64});
        // Without this the icon would catch taps meant for what lies beneath it; the other
        // decorative images here are treated the same way.
        icon->raycastTarget = false;
        Text* count = Label(corner, "appleLbl", "0", 56, ACCENT, {0, 0.5f}, {80, 0}, {220, 80});
        count->alignment = TextAlign::Left;
        general->appleLbl = count;
        auto* placement = root->AddComponent<AppleCounterPlacement>();
        placement->corner = corner;
        placement->icon = icon;
        placement->count = count;

        // The fader has the highest sorting order of all the screens listed in the header, so it
        // covers even the toasts.
        Canvas* faderCanvas = Ui::CreateCanvas(app, "FaderCanvas", REFERENCE, 0.5f, FADER_ORDER);
        faderCanvas->object().transform().SetParent(root, false);
        auto* fader = faderCanvas->object().AddComponent<ScreenFader>();
        UiImage* cover = Ui::CreatePanel(faderCanvas, "ScreenFader", Color::Hex(0x05060C));
        fader->image = &cover->object();
        return root;
    };
}

// Runs in both scenes, so each load makes another services object, and the keeper deals with the
// copy.
void BuildServices(App& app) {
    Object* services = app.CreateObject("PackageServices");
    // The keeper comes first, so that a copy is gone before its other components are created.
    services->AddComponent<PackageInstanceKeeper>();
    services->AddComponent<FirebaseController>();
    services->AddComponent<ImageDownloader>();
    // The ads controller lives on an object of its own for the whole run (AdsController::Build).
}

void BuildToast(App& app) {
    Canvas* canvas = Ui::CreateCanvas(app, "ToastCanvas", REFERENCE, 0.5f, TOAST_ORDER);
    auto* toast = canvas->object().AddComponent<Toast>();
    UiImage* bg = Ui::CreateImage(canvas, "ToastPanel", UiArt::Pill(), {600, 110}, Color::Hex(0x0B0D18, 0.92f));
    Rect(bg)->Place({0.5f, 0}, {0, 360}, {600, 110});
    bg->raycastTarget = false;
    Text* text = Ui::CreateText(bg, "ToastText", "", 46, Color::White(), {1000, 80});
    // The text is stretched to the pill with a 15 unit margin, so it follows the pill when that is
    // resized; the box given at its creation no longer counts.
    UiRect::Of(&text->object())->Stretch(15);
    toast->backgroundTransform = Rect(bg);
    toast->messageTransform = text;
}

// Makes a single tile, 180 units square to match the cell size of the shop's grid. The knife
// picture is left empty and the frame hidden, as both depend on the design the tile stands for.
Template ShopTileTemplate() {
    return [](App& app) {
        Object* tile = app.CreateObject("ShopTile");
        UiRect::Of(tile)->SetSize({180, 180});
        auto* bg = tile->AddComponent<UiImage>();
        bg->sprite = UiArt::Button();
        tile->AddComponent<Button>();
        auto* item = tile->AddComponent<ShopItem>();
        item->bgImage = bg;
        UiImage* knife = Ui::CreateImage(tile, "knifeImage", nullptr, {40, 150});
        knife->raycastTarget = false;
        // The lock is a child of the knife picture, so it moves along with it.
        UiImage* lock = Ui::CreateImage(knife, "Lock", Padlock(), {56, 70});
        lock->raycastTarget = false;
        item->knifeImage = knife;
        UiImage* frame = Ui::CreateImage(tile, "selectIamge", SelectionFrame(), {180, 180}, ACCENT);
        frame->raycastTarget = false;
        frame->object().SetActive(false);
        item->selectIamge = &frame->object();
        item->lockKnifeColor = Color::Hex(0x8A90B0);
        item->unlockKnifesfx = Synth::Select();
        item->lockKnifesfx = Synth::Locked();
        item->confirmKnifeSfx = Synth::Select();
        return tile;
    };
}

void BuildShop(App& app) {
    Canvas* canvas = Ui::CreateCanvas(app, "ShopCanvas", REFERENCE, 0.5f, SHOP_ORDER);
    auto* shop = canvas->object().AddComponent<KnifeShop>();
    // The backdrop and the panel are siblings, so each has to be shown and hidden on its own; the
    // shop gets both objects.
    UiImage* bg = Ui::CreatePanel(canvas, "ShopBackdrop", DIM);
    bg->object().SetActive(false);
    shop->bg = &bg->object();

    UiImage* panel = Ui::CreatePanel(canvas, "shopUIParent", BACKDROP);
    shop->shopUIParent = &panel->object();
    Label(panel, "Title", "KNIFE SHOP", 90, ACCENT, {0.5f, 1}, {0, -110}, {900, 120});
    Text* counter = Label(panel, "unlockKnifeCounterLbl", "1/1", 50, Color::White(), {0.5f, 1}, {0, -225}, {600, 70}, false);
    shop->unlockKnifeCounterLbl = counter;

    // The two glows and the large knife share a centre 485 units below the panel's top: 275 plus
    // half of 420, 335 plus half of 300, and 320 plus half of 330. Changing a height means moving
    // its offset by half as much.
    UiImage* glow1 = Ui::CreateImage(panel, "knifeBackeffect1", GameArt::Glow(), {420, 420}, ACCENT);
    Rect(glow1)->Place({0.5f, 1}, {0, -275}, {420, 420});
    glow1->raycastTarget = false;
    UiImage* glow2 = Ui::CreateImage(panel, "knifeBackeffect2", GameArt::Glow(), {300, 300}, Color::White());
    Rect(glow2)->Place({0.5f, 1}, {0, -335}, {300, 300});
    glow2->raycastTarget = false;
    shop->knifeBackeffect1 = &glow1->object();
    shop->knifeBackeffect2 = &glow2->object();
    // The size is the 40 by 150 knife picture scaled by 2.2, which keeps its proportions.
    UiImage* bigUnlocked = Ui::CreateImage(panel, "selectedKnifeImageUnlock", GameArt::Knife(), {88, 330});
    Rect(bigUnlocked)->Place({0.5f, 1}, {0, -320}, {88, 330});
    bigUnlocked->raycastTarget = false;
    // The same place and size as the unlocked picture, but tinted almost black, so a locked knife
    // appears as a silhouette. The shop gets both and can switch between them.
    UiImage* bigLocked = Ui::CreateImage(panel, "selectedKnifeImageLock", GameArt::Knife(), {88, 330}, Color::Hex(0x05060C));
    Rect(bigLocked)->Place({0.5f, 1}, {0, -320}, {88, 330});
    bigLocked->raycastTarget = false;
    shop->selectedKnifeImageUnlock = bigUnlocked;
    shop->selectedKnifeImageLock = bigLocked;

    // Four columns of 180 with three gaps of 20 make exactly 780, and so do four rows. The area
    // holds sixteen tiles; a seventeenth design would start a row below its edge.
    UiRect* grid = Ui::CreateElement(panel, "shopPageContent", {780, 780});
    grid->Place({0.5f, 1}, {0, -720}, {780, 780});
    auto* layout = grid->object().AddComponent<GridLayout>();
    layout->cellSize = {180, 180};
    layout->spacing = {20, 20};
    layout->constraintColumns = 4;
    shop->shopPageContent = &grid->object();
    shop->shopKnifeTemplate = ShopTileTemplate();
    shop->shopKnifeList = KnifeDesigns();

    // The button callbacks keep this Ref instead of the raw pointer and test it first, so a click
    // after the shop is destroyed does nothing.
    Ref<KnifeShop> ref(shop);
    Button* now = MakeButton(panel, "unlockNowBtn", "250", {-250, -700}, {440, 140}, GREEN, [ref] {
        if (ref) ref->UnlockKnife();
    });
    Label(now, "Caption", "UNLOCK NOW", 34, Color::White(), {0.5f, 1}, {0, 40}, {440, 50});
    Button* random = MakeButton(panel, "unlockRandomBtn", "250", {250, -700}, {440, 140}, BLUE, [ref] {
        if (ref) ref->UnlockRandomKnife();
    });
    Label(random, "Caption", "UNLOCK RANDOM", 34, Color::White(), {0.5f, 1}, {0, 40}, {440, 50});
    shop->unlockNowBtn = now;
    shop->unlockRandomBtn = random;
    // Both unlock buttons carry an apple left of their number, to show that the price is paid in
    // apples.
    for (Button* b : {now, random}) {
        UiImage* apple = Ui::CreateImage(b, "Apple", GameArt::Apple(), {56, 56});
        Rect(apple)->SetPosition({-110, 0});
        apple->raycastTarget = false;
    }

    // Made without a click action, because the handler needs the RewardedVideoButton, which can
    // only be added once the button's object exists.
    Button* free = MakeButton(panel, "freeApplesButton", "FREE APPLES", {-250, -880}, {440, 110}, ACCENT, nullptr, 40);
    GameUi::AddVideoMark(free);
    auto* rewarded = free->object().AddComponent<RewardedVideoButton>();
    Ref<RewardedVideoButton> rewardedRef(rewarded);
    free->onClick += [rewardedRef] {
        if (rewardedRef) rewardedRef->OnClick();
    };
    MakeButton(panel, "closeShopButton", "CLOSE", {250, -880}, {440, 110}, GREY, [ref] {
        if (ref) ref->CloseShop();
    }, 40);
    shop->onUnlocksfx = Synth::Unlock();
    shop->RandomUnlockSfx = Synth::RandomTick();
    // Hidden last, when all its children are in place; the shop component opens it.
    panel->object().SetActive(false);
}

void BuildSettings(App& app) {
    Canvas* canvas = Ui::CreateCanvas(app, "SettingCanvas", REFERENCE, 0.5f, SHOP_ORDER);
    auto* settings = canvas->object().AddComponent<SettingUI>();
    Object* panel = nullptr;
    // MakeCard returns the card for adding rows and hands back the surrounding panel through the
    // last argument. SettingUI needs the panel, since that is the object to show and hide.
    UiImage* card = MakeCard(canvas, "SettingsPanel", "SETTINGS", {860, 700}, &panel);
    settings->UIParent = panel;
    // No separate backdrop is needed, as the card's own panel already dims the screen.
    settings->bg = nullptr;
    const struct {
        const char* name;
        const char* label;
        float y;
    } rows[] = {{"soundToggle", "SOUND", 100}, {"vibrationToggle", "VIBRATION", -60}};
    // The row's name decides which field gets the switch: "soundToggle" fills soundToggle and any
    // other name fills vibrationToggle. A third row would therefore overwrite the vibration switch
    // unless the choice below is extended.
    for (const auto& row : rows) {
        Text* t = Label(card, std::string(row.name) + "Label", row.label, 54, Color::White(), {0.5f, 0.5f}, {-120, row.y}, {480, 90});
        t->alignment = TextAlign::Left;
        Toggle* toggle = GameUi::Switch(card, row.name, true, {260, row.y});
        (std::string(row.name) == "soundToggle" ? settings->soundToggle : settings->vibrationToggle) = toggle;
    }
    Ref<SettingUI> ref(settings);
    MakeButton(card, "closeSettingsButton", "CLOSE", {0, -250}, {480, 120}, GREY, [ref] {
        if (ref) ref->CloseUI();
    });
}

} // namespace

Text* Label(UiParent parent, const std::string& name, const std::string& text, int size, Color color, Vec2 anchor, Vec2 pos,
            Vec2 box, bool bold) {
    // Bold texts are titles and numbers in the display face; the others read in the body face.
    return bold ? GameUi::Title(parent, name.c_str(), text, size, color, anchor, pos, box)
                : GameUi::Body(parent, name.c_str(), text, size, color, anchor, pos, box);
}

Button* MakeButton(UiParent parent, const std::string& name, const std::string& label, Vec2 pos, Vec2 size, Color color,
                   std::function<void()> onClick, int fontSize) {
    Button* b = GameUi::MakeButton(parent, name.c_str(), label.c_str(), pos, size, color, std::move(onClick));
    // Zero keeps the size GameUi chose. Otherwise the text is looked up through the child named
    // "Label"; if that child or its Text is absent, the size silently stays as it was.
    if (fontSize > 0)
        if (Object* l = b->object().FindChild("Label"))
            if (Text* t = l->GetComponent<Text>()) t->fontSize = fontSize;
    return b;
}

UiImage* MakeCard(UiParent canvas, const std::string& panelName, const std::string& title, Vec2 size, Object** panelOut) {
    UiRect* panel = GameUi::ModalPanel(canvas, panelName.c_str());
    UiImage* card = GameUi::Card(panel, "Card", {0, 0}, size);
    // The title box is 60 units narrower than the card, so a card 860 wide leaves 30 free on
    // either side of it.
    Label(card, "Title", title, 70, ACCENT, {0.5f, 1}, {0, -70}, {size.x - 60, 100});
    // The panel is what gets hidden, not the card, so activating the returned card alone shows
    // nothing. Callers that open it later need the panel from panelOut, which may be null if they
    // don't.
    panel->object().SetActive(false);
    if (panelOut) *panelOut = &panel->object();
    return card;
}

void BuildShared(App& app, bool home) {
    Object* controllerObject = app.CreateObject(home ? "HomeController" : "GameController");
    // The casts give both branches one type, which the conditional operator needs, as neither
    // controller class converts to the other.
    BaseController* controller = home ? static_cast<BaseController*>(controllerObject->AddComponent<HomeController>())
                                      : static_cast<BaseController*>(controllerObject->AddComponent<GameController>());
    // The template and scene name are set after the component is added, so the controller cannot
    // rely on them while it is being created.
    controller->gameMaster = GameMasterTemplate();
    controller->sceneName = home ? "HomeScene" : "GameScene";
    BuildServices(app);
    BuildToast(app);
    BuildShop(app);
    BuildSettings(app);
}

} // namespace skewer::HomePanels
