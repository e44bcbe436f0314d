/*
 * Assembles the home screen in code: the background, canvases at several sorting orders, and the
 * components behind them, tied together by stored pointers and click callbacks. BuildHomeMenuScene
 * calls the helpers in turn; several return a pointer that a later one needs, so the order of the
 * calls follows the data. Panels are built once, and their buttons show and hide them with
 * SetActive. Components without a widget of their own share the HomeServices object, which keeps
 * them apart from panels that get hidden. The order in which components are added also matters,
 * because the start-up report must come after the others and the sign-in after the report.
 */
#include "scenes/HomeScene.hpp"

#include "accounts/AccountScreens.hpp"
#include "ads/PointsAward.hpp"
#include "economy/AccountManager.hpp"
#include "economy/EnergyUIController.hpp"
#include "economy/UserController.hpp"
#include "game/GameManager.hpp"
#include "game/GeneralFunction.hpp"
#include "game/MainMenu.hpp"
#include "game/SettingUI.hpp"
#include "game/Toast.hpp"
#include "engine/render/Art.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/render/Render.hpp"
#include "types/Config.hpp"
#include "types/Log.hpp"
#include "scenes/AccountPages.hpp"
#include "scenes/GameArt.hpp"
#include "scenes/GameScene.hpp"
#include "look/GameUi.hpp"
#include "look/UiArt.hpp"
#include "scenes/HighScoreLabel.hpp"
#include "scenes/HomePanels.hpp"
#include "scenes/HomeStartup.hpp"
#include "api_client/GeneralHTTPService.hpp"
#include "api_client/UserHTTPService.hpp"
#include "settings/GameSettings.hpp"
#include "shell/GameVersionController.hpp"
#include "shell/InternetController.hpp"
#include "shell/MoreGamesUIController.hpp"
#include "shell/NotificationController.hpp"
#include "shell/OpenAppOrUrl.hpp"
#include "shell/RatingPopupTimer.hpp"
#include "shell/ShareController.hpp"
#include "shell/AppOpenPrompts.hpp"
#include "surveys/SurveyController.hpp"
#include "withdraw/WithdrawScreen.hpp"
#include "withdraw/WithdrawUIController.hpp"

namespace skewer {
namespace {

using namespace HomePanels;

// A null component gives a null rectangle. The callers below pass components they have just
// created and use the result unchecked, so keep to that when adding a call.
UiRect* Rect(Component* c) { return c ? UiRect::Of(&c->object()) : nullptr; }

// Turns a member function into a click handler. The target is looked up through its Ref on each
// click, and a null result makes the click do nothing.
template <class T, class F>
std::function<void()> Call(T* target, F method) {
    Ref<T> ref(target);
    return [ref, method] {
        if (T* t = ref.get()) (t->*method)();
    };
}

void BuildWorld(App& app) {
    Object* camObj = app.CreateObject("Main Camera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->orthographicSize = 5;
    cam->backgroundColor = BACKDROP;
    // The gradient changes only from bottom to top, so a strip 8 pixels wide is enough: stretching
    // it sideways repeats the same colour along each row.
    Image img = Art::NewImage(8, 64);
    Art::FillRect(img, {0, 0}, {8, 64}, Art::LinearGradient({0, 0}, {0, 64}, Color::Hex(0x2E3658), Color::Hex(0x141727)));
    Object* bg = app.CreateObject("Background");
    auto* r = bg->AddComponent<SpriteRenderer>();
    r->sprite = Art::MakeSprite(std::move(img), "home_background");
    r->sortingOrder = GameSceneOrder::BACKGROUND;
    // Scaled far wider than high, so that the backdrop still reaches both edges in a very wide
    // window.
    bg->transform().localScale = {300, 17};
}

// Returns a recipe and not an object: nothing exists until the recipe is run, and each run creates
// a fresh GiftParticle. The settings therefore have to be made inside the lambda.
Template GiftBurst() {
    return [](App& app) {
        Object* o = app.CreateObject("GiftParticle");
        auto* p = o->AddComponent<ParticleSystem>();
        p->sprite = GameArt::Apple();
        p->burstCount = 24;
        p->lifetime = 1.4f;
        p->startSpeed = {3, 8};
        p->startSize = {0.3f, 0.6f};
        p->gravityModifier = 1.0f;
        p->startRotation = {0, 360};
        // The range runs through zero, so some apples of one burst spin one way and some the
        // other.
        p->angularVelocity = {-360, 360};
        p->fadeOverLifetime = true;
        p->sortingOrder = 30;
        return o;
    };
}

// The how-to-play panel of the first launch.
Object* BuildHowTo(Canvas* canvas) {
    // MakeCard yields two objects: the returned card takes the content, while the panel handed
    // back through the last argument is the one to show and hide. The other card builders below
    // follow the same split.
    Object* panel = nullptr;
    UiImage* card = MakeCard(canvas, "howToPopup", "HOW TO PLAY", {900, 820}, &panel);
    Text* body = Label(card, "Body",
                       "Tap to throw a knife into the turning wheel.\nEvery knife must stick: hit another knife and the run "
                       "is over.\nSlice apples to buy new knives in the shop.",
                       44, Color::White(), {0.5f, 0.5f}, {0, 20}, {780, 420}, false);
    body->wrap = true;
    card->object().AddComponent<ScaleInAnimation>();
    // The handler runs long after this function has returned, so it holds its own copy of the
    // pointer; a reference to the local would dangle by then.
    Object* p = panel;
    MakeButton(card, "howToOkButton", "GOT IT", {0, -300}, {480, 130}, GREEN, [p] { p->SetActive(false); });
    return panel;
}

// The watch sits on the canvas and not on the panel it is given, so hiding the panel does not make
// the watch inactive as well.
void BuildConnectivity(App& app) {
    Canvas* canvas = Ui::CreateCanvas(app, "ConnectivityCanvas", REFERENCE, 0.5f, CONNECTIVITY_ORDER);
    auto* watch = canvas->object().AddComponent<InternetController>();
    Object* panel = nullptr;
    UiImage* card = MakeCard(canvas, "CheckInternetPanel", "NO CONNECTION", {880, 700}, &panel);
    Text* body = Label(card, "Body", "The game server cannot be reached. Check your connection and try again.", 44,
                       Color::White(), {0.5f, 0.5f}, {0, 40}, {760, 260}, false);
    body->wrap = true;
    Button* again = MakeButton(card, "tryAgainButton", "TRY AGAIN", {0, -220}, {480, 130}, GREEN,
                               Call(watch, &InternetController::CallCheckInternetOnce));
    // The spinner takes the same place as the retry button, {0, -220}, and starts hidden. The
    // watch receives both objects, so it can show one in place of the other.
    UiImage* spinner = Ui::CreateImage(card, "localLoader", UiArt::Ring(), {110, 110}, ACCENT);
    Rect(spinner)->SetPosition({0, -220});
    spinner->fillMode = FillMode::Radial360;
    // Draws four fifths of the ring. The gap of 0.2 x 360 = 72 degrees is what makes a turn
    // visible, since a closed ring looks the same at every angle.
    spinner->fillAmount = 0.8f;
    spinner->raycastTarget = false;
    spinner->object().AddComponent<Loading>();
    spinner->object().SetActive(false);
    watch->CheckInternetPanel = panel;
    watch->tryAgainButton = &again->object();
    watch->localLoader = &spinner->object();
}

// The recipe for one row of the games list. The icon has no sprite and the title no text yet; both
// are handed to the row's GameItemController, which is the way to reach them once the row exists.
Template GameEntryTemplate() {
    return [](App& app) {
        Object* entry = app.CreateObject("GameEntry");
        UiRect::Of(entry)->SetSize({800, 140});
        auto* bg = entry->AddComponent<UiImage>();
        bg->sprite = UiArt::Button();
        bg->color = Color::Hex(0x3A4166);
        entry->AddComponent<Button>();
        auto* item = entry->AddComponent<GameItemController>();
        UiImage* icon = Ui::CreateImage(entry, "Icon", nullptr, {110, 110}, Color::White());
        Rect(icon)->Place({0, 0.5f}, {20, 0}, {110, 110});
        // The icon lies on top of the row's button, so it must not catch the taps meant for the
        // row.
        icon->raycastTarget = false;
        Text* title = Label(entry, "Title", "", 46, Color::White(), {0, 0.5f}, {160, 0}, {600, 100});
        title->alignment = TextAlign::Left;
        item->image = icon;
        item->title = title;
        return entry;
    };
}

// Builds the whole page hidden and hands it out through screenOut, which the caller must supply
// because it is written without a check. The featured block and the two messages also start
// hidden, so the page first shows the title, the list and the close button until the controller
// decides what else to show.
void BuildMoreGames(App& app, Object** screenOut) {
    Canvas* canvas = Ui::CreateCanvas(app, "MoreGamesCanvas", REFERENCE, 0.5f, SCREEN_ORDER);
    UiImage* screen = Ui::CreatePanel(canvas, "MoreGamesScreen", BACKDROP);
    auto* controller = screen->object().AddComponent<MoreGamesUIController>();
    screen->object().AddComponent<GeneralHTTPService>();
    Label(screen, "Title", "MORE GAMES", 90, ACCENT, {0.5f, 1}, {0, -150}, {900, 120});

    UiImage* featured = Ui::CreateImage(screen, "featuredBlock", UiArt::Card(), {860, 300});
    Rect(featured)->Place({0.5f, 1}, {0, -300}, {860, 300});
    // The whole card is the button, so a tap anywhere on it opens the store page; the icon inside
    // lets taps through for the same reason.
    featured->object().AddComponent<Button>()->onClick += Call(controller, &MoreGamesUIController::SendToFeaturedGameStore);
    UiImage* icon = Ui::CreateImage(featured, "featuredIcon", nullptr, {220, 220});
    Rect(icon)->Place({0, 0.5f}, {40, 0}, {220, 220});
    icon->raycastTarget = false;
    Label(featured, "Caption", "FEATURED", 56, ACCENT, {0, 0.5f}, {300, 30}, {520, 80})->alignment = TextAlign::Left;
    Label(featured, "Hint", "Tap to open its store page", 34, Color::White(), {0, 0.5f}, {300, -40}, {520, 60}, false)
        ->alignment = TextAlign::Left;
    featured->object().SetActive(false);

    ScrollView* list = Ui::CreateScrollView(screen, "gamesList", {860, 900});
    Rect(list)->Place({0.5f, 1}, {0, -640}, {860, 900});
    // Both lookups are checked, so a list without this child or layout is still built, just with
    // its default spacing.
    if (Object* content = list->object().FindChild("Content"))
        if (auto* column = content->GetComponent<VerticalLayout>()) {
            column->spacing = 20;
            // Rows keep their own width of 800 and are centred in the list's 860, which leaves 30
            // on either side. With forced expansion they would be stretched.
            column->childForceExpandWidth = false;
            column->childAlignment = ChildAlignment::UpperCenter;
        }
    Text* failure = Label(screen, "loadFailurePanel", "The games could not be loaded. Try again later.", 46,
                          Color::White(), {0.5f, 0.5f}, {0, 0}, {700, 260}, false);
    failure->wrap = true;
    failure->object().SetActive(false);
    Text* empty = Label(screen, "emptyPanel", "No other games to show yet. Come back soon!", 46, Color::White(),
                        {0.5f, 0.5f}, {0, 0}, {700, 260}, false);
    empty->wrap = true;
    empty->object().SetActive(false);

    controller->featuredBlock = &featured->object();
    controller->featuredIcon = icon;
    controller->listPanel = &list->object();
    // New rows belong under the scrolled content and not under the list itself, or they would not
    // move with it.
    controller->listParent = list->object().FindChild("Content");
    controller->loadFailurePanel = &failure->object();
    controller->emptyPanel = &empty->object();
    controller->entryTemplate = GameEntryTemplate();
    Object* s = &screen->object();
    MakeButton(screen, "closeMoreGamesButton", "CLOSE", {0, -820}, {480, 120}, GREY, [s] { s->SetActive(false); });
    screen->object().SetActive(false);
    *screenOut = s;
}

// The share controller is placed on the panel itself, so that showing the panel is what activates
// it. Both share buttons call that one controller.
Object* BuildInvite(Canvas* canvas) {
    Object* panel = nullptr;
    UiImage* card = MakeCard(canvas, "InvitePanel", "INVITE FRIENDS", {880, 760}, &panel);
    Text* body = Label(card, "Body", "Share your username as a referral code: you both earn more.", 44, Color::White(),
                       {0.5f, 0.5f}, {0, 130}, {760, 200}, false);
    body->wrap = true;
    // Its checks run each time the panel is shown.
    auto* share = panel->AddComponent<ShareController>();
    share->webSiteUrl = Config::Get("web_site_url");
    // Given as functions and not as values: the account can change after the screen is built, and
    // a value copied here would go stale.
    share->isGuest = [] { return AccountManager::isGuest(); };
    share->username = [] {
        // No account and an account without a username give the same empty result, so the
        // controller has one case to handle.
        std::optional<User> account = AccountManager::GetAccount();
        return account ? account->Username : std::nullopt;
    };
    MakeButton(card, "shareButton", "SHARE", {0, -40}, {520, 120}, GREEN, Call(share, &ShareController::Share));
    MakeButton(card, "copyUsernameButton", "COPY USERNAME", {0, -180}, {520, 120}, BLUE, Call(share, &ShareController::CopyUsername));
    Object* p = panel;
    MakeButton(card, "closeInviteButton", "CLOSE", {0, -310}, {520, 100}, GREY, [p] { p->SetActive(false); }, 40);
    return panel;
}

// The switches, the click sound and the links live on the host object and not on the panel, so
// they stay active while the panel is hidden. The host must therefore exist before this call.
Object* BuildOptions(Canvas* canvas, Object* host) {
    Object* panel = nullptr;
    UiImage* card = MakeCard(canvas, "OptionsPanel", "OPTIONS", {900, 1160}, &panel);
    auto* switches = host->AddComponent<HapticAndSoundController>();
    const struct {
        const char* name;
        const char* label;
        float y;
    } rows[] = {{"soundSlider", "FEEDBACK SOUNDS", 380}, {"hapticSlider", "HAPTICS", 245}};
    // The row's name also decides which field receives the slider: "soundSlider" goes to the sound
    // field and any other name to the haptic one. A third row would overwrite the haptic slider
    // unless the choice below is extended.
    for (const auto& row : rows) {
        Text* t = Label(card, std::string(row.name) + "Label", row.label, 46, Color::White(), {0.5f, 0.5f}, {-140, row.y},
                        {520, 80});
        t->alignment = TextAlign::Left;
        Slider* slider = GameUi::SwitchSlider(card, row.name, true, {280, row.y});
        (std::string(row.name) == "soundSlider" ? switches->soundSlider : switches->hapticSlider) = slider;
    }
    auto* source = host->AddComponent<AudioSource>();
    source->clip = Synth::ButtonClick();
    switches->soundSource = source;

    auto* links = host->AddComponent<OpenAppOrUrl>();
    // Each entry pairs a button with the method it opens, so one loop can wire them all to the
    // same links component.
    const struct {
        const char* name;
        const char* label;
        void (OpenAppOrUrl::*open)();
    } buttons[] = {{"instagramButton", "INSTAGRAM", &OpenAppOrUrl::OpenInstagramURL},
                   {"facebookButton", "FACEBOOK", &OpenAppOrUrl::OpenFacebookURL},
                   {"twitterButton", "TWITTER", &OpenAppOrUrl::OpenTwitterURL},
                   {"telegramButton", "TELEGRAM", &OpenAppOrUrl::OpenTelegramURL},
                   {"helpButton", "HELP", &OpenAppOrUrl::OpenHelpURL},
                   {"brimoButton", "BRIMO NETWORK", &OpenAppOrUrl::OpenBrimoURL}};
    // Fills two columns row by row: an even index goes left, an odd one right, and the
    // whole-number division i / 2 gives the row. Index 3 lands at x = 200, y = 80 - 150 x 1 = -70,
    // and index 5 at y = -220. The bound must match the table. A fourth row would fall at y = -370
    // and overlap the close button, which is centred at -430 and is 120 high.
    for (int i = 0; i < 6; ++i) {
        const float x = i % 2 == 0 ? -200.0f : 200.0f;
        const float y = 80.0f - 150.0f * static_cast<float>(i / 2);
        MakeButton(card, buttons[i].name, buttons[i].label, {x, y}, {370, 120}, BLUE, Call(links, buttons[i].open), 36);
    }
    Object* p = panel;
    MakeButton(card, "closeOptionsButton", "CLOSE", {0, -430}, {480, 120}, GREY, [p] { p->SetActive(false); });
    return panel;
}

// The points balance and the energy, top left.
struct Balances {
    // These point at labels that live on the canvas; the struct only carries them to BuildStartup,
    // which hands them to the controllers.
    Text* points;
    Text* energy;
    Text* energyCaption;
};
Balances BuildBalances(Canvas* canvas) {
    // The texts given here are starting values, seen until something writes to the labels. All
    // four labels hang from the top left corner, so a more negative y lies further down.
    Text* pointsLabel = Label(canvas, "pointsLbl", "0", 52, Color::White(), {0, 1}, {40, -40}, {420, 70});
    pointsLabel->alignment = TextAlign::Left;
    Label(canvas, "pointsCaption", "POINTS", 30, Color::Hex(0xBBBBBB), {0, 1}, {40, -105}, {420, 40}, false)->alignment =
        TextAlign::Left;
    // Counting digits keep their places: the countdown does not jitter.
    Text* energyLabel = Label(canvas, "energyLbl", "20/20", 44, GREEN, {0, 1}, {40, -150}, {420, 60});
    energyLabel->alignment = TextAlign::Left;
    energyLabel->fixedDigits = true;
    // Unlike the points caption, this one is returned too, because the energy controller is given
    // it along with the count.
    Text* energyCaption = Label(canvas, "energyCaption", EnergyUIController::ENERGY_CAPTION, 30, Color::Hex(0xBBBBBB),
                                {0, 1}, {40, -205}, {560, 40}, false);
    energyCaption->alignment = TextAlign::Left;
    return {pointsLabel, energyLabel, energyCaption};
}

// The title, the best score, and the selected knife in its glow.
void BuildTitle(Canvas* canvas, MainMenu* menu) {
    Label(canvas, "Title", "SKEWER DASH", 112, ACCENT, {0.5f, 0.5f}, {0, 575}, {1060, 180});
    Text* best = Label(canvas, "BestLabel", "BEST 0", 46, Color::White(), {0.5f, 0.5f}, {0, 475}, {1000, 70}, false);
    // The component sits on the label's own object but still needs the label assigned to it
    // explicitly.
    best->object().AddComponent<HighScoreLabel>()->label = best;
    UiImage* glow = Ui::CreateImage(canvas, "KnifeGlow", GameArt::Glow(), {340, 340}, Color::Hex(0xFFC93C, 0.6f));
    Rect(glow)->SetPosition({0, 260});
    // Neither the glow nor the knife is a control, so both let taps through.
    glow->raycastTarget = false;
    UiImage* knife = Ui::CreateImage(canvas, "selectedKnifeImage", GameArt::Knife(), {80, 300});
    Rect(knife)->SetPosition({0, 260});
    knife->raycastTarget = false;
    // Only the knife is handed to the menu; the glow keeps its look whichever knife is selected.
    menu->selectedKnifeImage = knife;
}

// The button is made with an empty text, and its label goes to the menu, which can then change the
// wording while the screen is open.
void BuildDailyGift(Canvas* canvas, MainMenu* menu) {
    Label(canvas, "GiftCaption", "DAILY GIFT", 40, Color::White(), {0.5f, 0.5f}, {0, 70}, {600, 60});
    Button* gift = MakeButton(canvas, "giftButton", "", {0, -20}, {520, 120}, Color::Hex(0xE0563B), Call(menu, &MainMenu::OnGiftClick));
    UiImage* giftApple = Ui::CreateImage(gift, "GiftApple", GameArt::Apple(), {70, 70});
    Rect(giftApple)->SetPosition({-190, 0});
    giftApple->raycastTarget = false;
    // The lookup has to use the name "Label" and come before the rename, as the child no longer
    // answers to it afterwards. The menu gets the same object twice: as an opacity group for
    // fading and as a Text for the wording. The child must carry a Text, since its font size is
    // set without a check.
    if (Object* l = gift->object().FindChild("Label")) {
        l->name = "giftLable";
        l->AddComponent<OpacityGroup>();
        menu->giftLableCanvasGroup = l;
        menu->giftLable = l->GetComponent<Text>();
        l->GetComponent<Text>()->fontSize = 54;
    }
    menu->giftButton = gift;
    menu->giftSfx = Synth::Gift();
    // The menu receives the recipe, so a burst is created when the gift needs one and none exists
    // before that.
    menu->giftParticle = GiftBurst();
}

// Every button here leads to a method of the one MainMenu. The shop and settings buttons stand 350
// apart and are 330 wide, which leaves a gap of 20 between them.
void BuildMainButtons(Canvas* canvas, MainMenu* menu) {
    MakeButton(canvas, "PlayButton", "PLAY", {0, -230}, {640, 180}, GREEN, Call(menu, &MainMenu::OnPlayClick), 80);
    MakeButton(canvas, "ShopButton", "SHOP", {-175, -420}, {330, 130}, BLUE, Call(menu, &MainMenu::OpenShopUI), 50);
    MakeButton(canvas, "SettingsButton", "SETTINGS", {175, -420}, {330, 130}, BLUE, Call(menu, &MainMenu::OpenSettingUI), 44);
    MakeButton(canvas, "RateButton", "RATE", {0, -570}, {330, 110}, Color::Hex(0x8E5BD8), Call(menu, &MainMenu::RateGame), 44);
}

// The small menu's row: each button opens its screen; the survey button waits hidden for an offer.
Button* BuildSmallMenu(Canvas* canvas, Object* services, Object* moreGames, Object* invite, Object* options) {
    // Wide enough for all four buttons: 4 x 230 plus 3 gaps of 20 makes 980 of the 1000. A fifth
    // would need narrower buttons or a wider row.
    UiRect* row = Ui::CreateElement(canvas, "smallMenu", {1000, 110});
    row->SetPosition({0, -760});
    auto* rowLayout = row->object().AddComponent<HorizontalLayout>();
    rowLayout->spacing = 20;
    rowLayout->childForceExpandWidth = true;
    const struct {
        const char* name;
        const char* label;
        Object* opens;
    } small[] = {{"MoreGamesButton", "MORE GAMES", moreGames},
                 {"InviteButton", "INVITE", invite},
                 {"OptionsButton", "OPTIONS", options}};
    for (const auto& s : small) {
        // Copies the pointer out of the table, because the table is gone by the time the button is
        // clicked.
        Object* target = s.opens;
        MakeButton(row, s.name, s.label, {0, 0}, {230, 110}, GREY, [target] { target->SetActive(true); }, 30);
    }
    // Has no handler yet: the survey controller does not exist at this point, and BuildStartup
    // attaches the click once it does. That is why the button is returned.
    Button* surveyButton = MakeButton(row, "SurveysButton", "SURVEYS", {0, 0}, {230, 110}, Color::Hex(0x2E9E8F), nullptr, 30);
    surveyButton->object().SetActive(false);
    auto* menuToggle = services->AddComponent<GameuUIController>();
    // The row is given as a single element, so it is toggled as a whole and the survey button
    // keeps its own hidden state.
    menuToggle->smallMenuElements = {&row->object()};
    return surveyButton;
}

// The dark overlay of the gift effect.
void BuildGiftOverlay(App& app, MainMenu* menu) {
    // Five above the canvases of the screens, so the darkening also covers any of them that is
    // open.
    Canvas* overlay = Ui::CreateCanvas(app, "GiftCanvas", REFERENCE, 0.5f, SCREEN_ORDER + 5);
    UiImage* giftBlack = Ui::CreatePanel(overlay, "giftBlackScreen", Color::Hex(0x05060C, 0.7f));
    giftBlack->object().SetActive(false);
    menu->giftBlackScreen = &giftBlack->object();
}

// The points controller's two marks: the small ring beside the balance while an award, a username
// or a referral request is out, and the full-screen loader until the balance is first shown.
void BuildPointsLoaders(UserController* points, const Balances& balances) {
    Object* balanceLabel = &balances.points->object();
    // The mark becomes a sibling of the balance label, so both are placed from the same corner;
    // the label itself is used only when it has no parent.
    UiImage* mark = GameUi::LoadingMark(balanceLabel->transform().parent() ? balanceLabel->transform().parent() : balanceLabel,
                                "loadingObject", {64, 64});
    // The label starts at 40 and is 420 wide, so it ends at 460, and the mark begins 20 further
    // right. Widening the label means moving the mark.
    Rect(mark)->Place({0, 1}, {480, -75}, {64, 64});
    mark->object().SetActive(false);
    points->loadingObject = &mark->object();

    // Ten below the connectivity canvas, so the no-connection panel still appears in front of the
    // loader and its retry button can be reached.
    Canvas* cover = Ui::CreateCanvas(points->app(), "SolidLoaderCanvas", REFERENCE, 0.5f, CONNECTIVITY_ORDER - 10);
    UiRect* solid = GameUi::ModalPanel(cover, "solid_loader", Color::Hex(0x0B0D18));
    GameUi::LoadingMark(solid, "ring", {170, 170});
    GameUi::Title(solid, "caption", "LOADING", 56, Color::White(), {0.5f, 0.5f}, {0, -160}, {700, 90});
    solid->object().SetActive(false);  // the controller shows it when it is created
    points->solid_loader = &solid->object();
}

// The start-up: the points controller with its displays, the survey offer, the rating prompt
// and launch counter, the version gate, the come-back reminder, and the sequence's report.
UserController* BuildStartup(Object* services, const Balances& balances, Button* surveyButton, Object* howTo) {
    // The order of these calls is part of the behaviour: the start-up report must be added after
    // the components it reports on, and the sign-in controller follows later, in
    // BuildAccountCorner. Add a new service above HomeStartup.
    services->AddComponent<UserHTTPService>();
    auto* energy = services->AddComponent<EnergyUIController>();
    energy->textObjects = {balances.energy};
    energy->captionObjects = {balances.energyCaption};
    auto* points = services->AddComponent<UserController>();
    points->pointsDisplays = {balances.points};
    // Must follow the creation of the points controller, because it stores both loaders in it.
    BuildPointsLoaders(points, balances);
    auto* surveys = services->AddComponent<SurveyController>();
    // The controller receives the button's object to show or hide, while the line below gives the
    // button its click. The two together complete what BuildSmallMenu left open.
    surveys->surveyOfferDisplays = {&surveyButton->object()};
    surveyButton->onClick += Call(surveys, &SurveyController::showOfferWall);

    auto* rating = services->AddComponent<RatingPopupTimer>();
    auto* special = services->AddComponent<SpecialPopupController>();
    // The popup controller gets the how-to panel and the rating timer from here, so both must
    // exist before this point.
    special->howToPopup = howTo;
    special->ratingPopupController = rating;
    special->registerPoints = [](int award, const std::string& adsProvider, const Decimal& eCPM, bool isSurvey) {
        // The rating prompt's promise: without energy to pay it the player is told, not left
        // wondering where the points went.
        const bool energy = AccountManager::HasEnergy();
        // The energy is read before this call so that the check describes the state the award met,
        // not the one it leaves behind. The award is registered in either case; only the message
        // depends on the energy.
        PointsAward::registerPoints(award, adsProvider, eCPM, isSurvey, nullptr);
        if (!energy) Toast::ShowMessage("No energy left to pay the points. Energy refills every 6 hours.", 3);
    };
    services->AddComponent<GameVersionController>();
    services->AddComponent<NotificationController>();
    // The sequence's report starts after every other component of the screen.
    services->AddComponent<HomeStartup>();
    // Returned because the account pages are built around the same points controller.
    return points;
}

// The top right is the account's: the sign-in controller with its account pages, whose start
// decides the session (so it comes last of all), the profile panel, the cash-out button under it.
void BuildAccountCorner(App& app, Canvas* canvas, Canvas* screens, UserController* points) {
    // Needs the points controller, so it can only run after BuildStartup. The profile panel may be
    // missing, hence the check before it is placed.
    const AccountPages pages = BuildAccountPages(app, canvas, points);
    if (pages.profile) UiRect::Of(&pages.profile->object())->Place({1, 1}, {-30, -20}, {400, 190});

    // Cash Out: the button at the top opens the withdraw page.
    WithdrawUIController* withdraw = WithdrawScreen::Build(app, &screens->object());
    // The button stands on the home canvas while the page it opens is built under the screens
    // canvas, which lies in front.
    Button* cashOut = MakeButton(canvas, "CashOutButton", "CASH OUT", {0, 0}, {260, 80}, Color::Hex(0x2E9E8F),
                                 Call(withdraw, &WithdrawUIController::checkAndOpenWithdrawPanel), 30);
    // MakeButton takes no anchor, so the button is moved to the top right corner afterwards. The
    // profile panel spans 30 to 430 from the right edge and the button 100 to 360, so both are
    // centred on 230. The panel ends 20 + 190 = 210 below the top, and the button starts 5 under
    // that.
    Rect(cashOut)->Place({1, 1}, {-100, -215}, {260, 80});
}

} // namespace

void BuildHomeMenuScene(App& app) {
    EnsurePersistentServices(app);
    BuildWorld(app);
    // The flag tells this screen from the game scene, which passes false.
    BuildShared(app, true);

    Canvas* canvas = Ui::CreateCanvas(app, "HomeCanvas", REFERENCE, 0.5f, 0);
    canvas->object().AddComponent<CanvasHelper>();
    // The helpers below fill in this menu's fields, so it has to exist before they run.
    auto* menu = canvas->object().AddComponent<MainMenu>();
    const Balances balances = BuildBalances(canvas);
    BuildTitle(canvas, menu);
    BuildDailyGift(canvas, menu);
    BuildMainButtons(canvas, menu);

    // Screens of the small menu.
    Canvas* screens = Ui::CreateCanvas(app, "HomeScreens", REFERENCE, 0.5f, SCREEN_ORDER);
    // Stays null until the next call sets it. More games has a canvas of its own, while the
    // invite, options and how-to panels share this one.
    Object* moreGames = nullptr;
    BuildMoreGames(app, &moreGames);
    Object* invite = BuildInvite(screens);
    // Created before the options panel, which already puts its switches and links on it.
    Object* services = app.CreateObject("HomeServices");
    Object* options = BuildOptions(screens, services);
    Object* howTo = BuildHowTo(screens);
    // The three panels must be built by now, because the buttons keep the pointers passed here.
    Button* surveyButton = BuildSmallMenu(canvas, services, moreGames, invite, options);

    BuildGiftOverlay(app, menu);
    BuildConnectivity(app);
    UserController* points = BuildStartup(services, balances, surveyButton, howTo);
    // Kept as the last step: it adds the sign-in controller, whose start decides the session, and
    // everything that listens for the outcome has to be in place first.
    BuildAccountCorner(app, canvas, screens, points);
}

} // namespace skewer
