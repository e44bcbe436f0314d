/*
 * Checks the one popup panel: which blocks and buttons each type shows, which callback a press
 * runs, and what happens when popups replace, follow or free one another. ShowPopup refills the
 * panel and drops the callbacks of the popup before it. A press hides the panel and runs the
 * callback, yet must leave standing a popup that the callback has just shown. Taps go through the
 * backend, layout and frames, while direct Action_ calls reach the handlers at once, even for
 * buttons that are not on screen. Rate it also opens a store link, which the backend records in
 * urlsOpened.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/LogCapture.hpp"
#include "engine/App.hpp"
#include "types/Config.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "shell/PopupManager.hpp"

namespace skewer {
namespace {

// A headless app with a scene canvas that carries the popup, and the package identifier that the
// store link is built from.
class PopupTest : public ::testing::Test {
protected:
    // The app takes ownership of the backend; the raw pointer stays behind so that tests can feed
    // taps and read the opened links.
    PopupTest()
        : backend(new HeadlessBackend(1080, 1920)),
          app(std::unique_ptr<Backend>(backend)),
          canvas(Ui::CreateCanvas(app, "Canvas", {1080, 1920}, 0.5f)) {
        Config::Set("identifier", "com.brimo.skewerdash");
        // The popup is built under the scene's canvas. Without this argument it would bring its
        // own.
        popup = PopupManager::Build(app, &canvas->object());
        app.AdvanceFrames(1);
    }

    // Presses and releases over the element's centre as laid out now, as the player would.
    void Tap(const Ref<Object>& element) {
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(element);
        // Showing a popup changes what is active, so without a fresh layout the centre could be
        // that of an earlier arrangement.
        app.ui().Layout();
        backend->Tap(UiRect::Of(element.get())->ScreenCenter());
        // The tap is only input until the app runs frames, so a button's callback has run when
        // this returns and not before.
        app.AdvanceFrames(2);
    }

    // Shown on screen: itself and everything above it active.
    static bool Visible(const Ref<Object>& element) { return element && element->activeInHierarchy(); }

    // The shown buttons, top to bottom.
    std::vector<std::string> VisibleButtons() const {
        std::vector<std::string> out;
        // Sibling order gives the order of the row. Activity is read through the whole hierarchy,
        // so a hidden panel yields an empty list.
        for (Object* b : popup->BUTTON_OK->transform().parent()->transform().children())
            if (b->activeInHierarchy()) out.push_back(b->name);
        return out;
    }

    // Five callbacks that record their button's name into `ran`.
    struct Recorder {
        // The callbacks hold a pointer to their recorder, so it must not move or go out of scope
        // while a popup may still run them.
        std::vector<std::string> ran;
        PopupManager::Action Named(std::string name) {
            return [this, name] { ran.push_back(name); };
        }
    };
    // Each of the five callback positions gets its own name, so a mix-up between buttons shows as
    // a wrong name in the record.
    void ShowRecorded(PopupType type, Recorder& r, IconStyle icon = IconStyle::NONE) {
        popup->ShowPopup(type, "Title", "Body", r.Named("OK"), r.Named("NO"), r.Named("LATER"), r.Named("CLOSE"),
                         r.Named("RATE_IT"), icon);
    }

    // Members are initialised in the order of declaration: the app needs the backend and the
    // canvas needs the app, so these three must stay in this order.
    HeadlessBackend* backend;
    App app;
    Canvas* canvas;
    PopupManager* popup = nullptr;
};

TEST_F(PopupTest, BuiltHiddenPublishedAndButtonsBeforeAnyPopupOnlyHide) {
    EXPECT_EQ(PopupManager::instance, popup);
    EXPECT_FALSE(popup->IsShown());
    // Every button works before the first popup: it only hides the panel.
    popup->Action_OK();
    popup->Action_NO();
    popup->Action_LATER();
    popup->Action_CLOSE();
    popup->Action_RATE_IT();
    EXPECT_FALSE(popup->IsShown());

    app.Destroy(&popup->object());
    app.AdvanceFrames(1);
    // The pointer must be cleared along with the object, or later callers would reach a freed
    // popup through it.
    EXPECT_EQ(PopupManager::instance, nullptr);
}

TEST_F(PopupTest, EachLayoutShowsItsBlocksAndButtons) {
    struct Case {
        PopupType type;
        std::vector<std::string> buttons;  // in the row's order
        bool body;
        bool rating;
    };
    // The checks below take the first button of a row as the primary action and the second as the
    // way out, so a row needs both, in that order.
    const Case cases[] = {
        {PopupType::Info, {"BUTTON_OK", "BUTTON_CLOSE"}, true, false},
        {PopupType::Question, {"BUTTON_OK", "BUTTON_NO"}, true, false},
        {PopupType::Rating, {"BUTTON_RATE_IT", "BUTTON_LATER"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The rating layout shows no body, even when one is given.
        popup->ShowPopup(c.type, "A title", "A body", nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::NONE);
        EXPECT_TRUE(popup->IsShown());
        EXPECT_TRUE(Visible(popup->POPUP_TITLE_OBJECT));
        EXPECT_EQ(popup->POPUP_TITLE->text, "A title");
        EXPECT_EQ(Visible(popup->POPUP_BODY_OBJECT), c.body);
        // Only a visible body has its text checked; what the rating layout does with the text it
        // was given is left open.
        if (c.body) {
            EXPECT_EQ(popup->POPUP_BODY->text, "A body");
        }
        EXPECT_EQ(Visible(popup->RATING), c.rating);
        EXPECT_EQ(VisibleButtons(), c.buttons);
        // One primary action, in colour, above a smaller muted way out; both apart and inside the
        // card, so each can be pressed, and the texts inside the card too.
        app.ui().Layout();
        Object* primary = popup->object().FindChild("Popup/Card/Buttons/" + c.buttons[0]);
        Object* secondary = popup->object().FindChild("Popup/Card/Buttons/" + c.buttons[1]);
        const ScreenRect a = UiRect::Of(primary)->rect();
        const ScreenRect b = UiRect::Of(secondary)->rect();
        const ScreenRect card = UiRect::Of(popup->object().FindChild("Popup/Card"))->rect();
        // With y growing upwards, this compares the lower edge of the primary button with the
        // upper edge of the other, so it also proves that they do not overlap.
        EXPECT_GT(a.min.y, b.max.y) << "the primary action above the other";
        EXPECT_GT(a.size().x, b.size().x);
        const Color muted = secondary->GetComponent<UiImage>()->color;
        const Color colour = primary->GetComponent<UiImage>()->color;
        EXPECT_NE(colour.g, muted.g);
        EXPECT_LT(muted.g, 0.5f) << "the other way out is muted";
        // Touching the edge of the card is allowed; crossing it on any of the four sides is not.
        for (const ScreenRect& r : {a, b, UiRect::Of(popup->POPUP_TITLE_OBJECT.get())->rect()}) {
            EXPECT_GE(r.min.x, card.min.x);
            EXPECT_LE(r.max.x, card.max.x);
            EXPECT_GE(r.min.y, card.min.y);
            EXPECT_LE(r.max.y, card.max.y);
        }
    }
}

TEST_F(PopupTest, ATypeWithoutALayoutIsLoggedAndShownAsInfoSoItCanBeClosed) {
    // None of these numbers has a layout. They lie on both sides of the valid range, so a check of
    // the upper end alone would not do.
    for (int raw : {3, -1, 1000}) {
        SCOPED_TRACE(raw);
        testing::LogCapture log;
        Recorder r;
        ShowRecorded(static_cast<PopupType>(raw), r);
        EXPECT_TRUE(log.HasError("popup type " + std::to_string(raw)));
        EXPECT_EQ(VisibleButtons(), (std::vector<std::string>{"BUTTON_OK", "BUTTON_CLOSE"}));
        EXPECT_EQ(popup->POPUP_BODY->text, "Body");
        Tap(popup->BUTTON_CLOSE);
        EXPECT_FALSE(popup->IsShown());
        // The fallback changes only the layout: the caller's own callbacks stay attached and the
        // close button still runs its own.
        EXPECT_EQ(r.ran, std::vector<std::string>{"CLOSE"});
    }
}

TEST_F(PopupTest, RatingSliderStartsAtZeroOnEveryShowAndDoesNotGateTheStore) {
    popup->ShowPopup(PopupType::Rating, "Rate us", "", nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::HAPPY);
    EXPECT_EQ(popup->RATING_SLIDER->value(), 0);
    // A rating of 3 leads to the store just as a full one would; the value is not consulted.
    popup->RATING_SLIDER->SetValue(3);
    Tap(popup->BUTTON_RATE_IT);
    EXPECT_EQ(backend->urlsOpened, std::vector<std::string>{"market://details?id=com.brimo.skewerdash"});

    // The panel is already hidden here, so a reset done on hiding would miss this 5. The next show
    // has to set the slider to 0 itself.
    popup->RATING_SLIDER->SetValue(5);
    popup->ShowPopup(PopupType::Rating, "Rate us", "", nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::HAPPY);
    EXPECT_EQ(popup->RATING_SLIDER->value(), 0);
}

TEST_F(PopupTest, IconStyleShowsOnlyTheMatchingIcon) {
    struct Case {
        IconStyle style;
        // Points at the popup's own member, so the loop below can compare addresses to tell which
        // icon is meant.
        const Ref<Object>* icon;  // null: no icon
    };
    const Case cases[] = {
        {IconStyle::HAPPY, &popup->ICON_HAPPY},
        {IconStyle::SAD, &popup->ICON_SAD},
        {IconStyle::CONFUSED, &popup->ICON_CONFUSED},
        {IconStyle::NONE, nullptr},
    };
    // In this order every popup follows one that showed another icon (or none).
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        popup->ShowPopup(PopupType::Info, "T", "B", nullptr, nullptr, nullptr, nullptr, nullptr, c.style);
        // Without an icon the whole icon panel goes, not just the pictures in it.
        EXPECT_EQ(Visible(popup->ICON_PANEL), c.icon != nullptr);
        // These are the addresses the cases hold, so exactly one matches for a style with an icon,
        // and none for the null of NONE.
        for (const Ref<Object>* icon : {&popup->ICON_HAPPY, &popup->ICON_CONFUSED, &popup->ICON_SAD})
            EXPECT_EQ((*icon)->activeSelf(), icon == c.icon) << (*icon)->name;
    }
    // Each face is its own picture.
    auto sprite = [](const Ref<Object>& o) { return o->GetComponent<UiImage>()->sprite; };
    EXPECT_TRUE(sprite(popup->ICON_HAPPY));
    // Pixels are compared because two different sprite objects could still show the same picture.
    EXPECT_NE(sprite(popup->ICON_HAPPY)->image->pixels, sprite(popup->ICON_SAD)->image->pixels);
    EXPECT_NE(sprite(popup->ICON_HAPPY)->image->pixels, sprite(popup->ICON_CONFUSED)->image->pixels);
    EXPECT_NE(sprite(popup->ICON_SAD)->image->pixels, sprite(popup->ICON_CONFUSED)->image->pixels);
}

TEST_F(PopupTest, EachButtonRunsOnlyItsCallbackOnceAndThePanelHides) {
    struct Case {
        PopupType type;
        // A pointer to member lets the table name a button without a popup at hand; it is applied
        // to the fixture's popup in the loop.
        Ref<Object> PopupManager::*button;
        const char* callback;
    };
    // Together these cover both buttons of all three layouts.
    const Case cases[] = {
        {PopupType::Info, &PopupManager::BUTTON_OK, "OK"},
        {PopupType::Info, &PopupManager::BUTTON_CLOSE, "CLOSE"},
        {PopupType::Question, &PopupManager::BUTTON_OK, "OK"},
        {PopupType::Question, &PopupManager::BUTTON_NO, "NO"},
        {PopupType::Rating, &PopupManager::BUTTON_LATER, "LATER"},
        {PopupType::Rating, &PopupManager::BUTTON_RATE_IT, "RATE_IT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        Recorder r;
        ShowRecorded(c.type, r);
        const Ref<Object> button = popup->*(c.button);
        Tap(button);
        // Comparing the whole list catches a wrong callback, an additional one and a second run at
        // once.
        EXPECT_EQ(r.ran, std::vector<std::string>{c.callback});
        EXPECT_FALSE(popup->IsShown());
        // The panel is gone: the same spot presses nothing any more.
        backend->Tap(UiRect::Of(button.get())->ScreenCenter());
        app.AdvanceFrames(2);
        EXPECT_EQ(r.ran.size(), 1u);
    }
}

TEST_F(PopupTest, NullCallbacksLeaveButtonsOnlyClosing) {
    // An Info popup without callbacks: both its buttons only close it.
    for (auto button : {&PopupManager::BUTTON_OK, &PopupManager::BUTTON_CLOSE}) {
        // Shown anew for each button, since the press before has closed it.
        popup->ShowPopup(PopupType::Info, "Oops", "Something failed", nullptr, nullptr, nullptr, nullptr, nullptr,
                         IconStyle::NONE);
        Tap(popup->*button);
        EXPECT_FALSE(popup->IsShown());
    }
    // A question given only OK: No just closes it, and OK's callback stays unrun.
    int ok = 0;
    popup->ShowPopup(PopupType::Question, "Confirm Sign Out?", "", [&] { ++ok; }, nullptr, nullptr, nullptr, nullptr,
                     IconStyle::NONE);
    Tap(popup->BUTTON_NO);
    EXPECT_FALSE(popup->IsShown());
    // No and OK must not share a fallback: a missing No callback means closing, never confirming.
    EXPECT_EQ(ok, 0);
}

TEST_F(PopupTest, SecondPopupReplacesTheFirstAndDropsItsCallbacks) {
    Recorder first;
    // The first popup differs from the second in layout, icon and callbacks, so anything left over
    // from it would show.
    ShowRecorded(PopupType::Question, first, IconStyle::SAD);
    int secondOk = 0;
    popup->ShowPopup(PopupType::Info, "Second", "Second body", [&] { ++secondOk; }, nullptr, nullptr, nullptr, nullptr,
                     IconStyle::NONE);
    EXPECT_TRUE(popup->IsShown());
    EXPECT_EQ(popup->POPUP_TITLE->text, "Second");
    EXPECT_EQ(popup->POPUP_BODY->text, "Second body");
    EXPECT_EQ(VisibleButtons(), (std::vector<std::string>{"BUTTON_OK", "BUTTON_CLOSE"}));
    EXPECT_FALSE(Visible(popup->ICON_PANEL));
    // The second popup gave no callback for No, so the listener of the first has to be removed
    // even though nothing takes its place.
    EXPECT_EQ(popup->OnButtonNO.ListenerCount(), 0u);

    Tap(popup->BUTTON_OK);
    EXPECT_EQ(secondOk, 1);
    // Pressing every button afterwards never reaches the first popup's callbacks.
    popup->Action_NO();
    popup->Action_LATER();
    popup->Action_CLOSE();
    popup->Action_RATE_IT();
    // The handlers were called directly because No and Later are not on the Info layout and could
    // not be tapped.
    EXPECT_TRUE(first.ran.empty());
}

TEST_F(PopupTest, PopupOpenedFromACallbackStaysShown) {
    // A question whose OK leads to a message, as a confirmation followed by its result.
    int messageClosed = 0;
    popup->ShowPopup(
        PopupType::Question, "Confirm Sign Out?", "",
        [&] {
            popup->ShowPopup(PopupType::Info, "Signed out", "See you soon", nullptr, nullptr, nullptr,
                             [&] { ++messageClosed; }, nullptr, IconStyle::HAPPY);
        },
        nullptr, nullptr, nullptr, nullptr, IconStyle::NONE);
    Tap(popup->BUTTON_OK);
    // Hiding the panel after the callback has run would also hide the message that the callback
    // has just put on it.
    ASSERT_TRUE(popup->IsShown());
    EXPECT_EQ(popup->POPUP_TITLE->text, "Signed out");
    EXPECT_EQ(VisibleButtons(), (std::vector<std::string>{"BUTTON_OK", "BUTTON_CLOSE"}));
    EXPECT_TRUE(Visible(popup->ICON_HAPPY));

    Tap(popup->BUTTON_CLOSE);
    // The message's callbacks were set while the question's OK was still being handled. They must
    // outlast that press and answer the next one.
    EXPECT_EQ(messageClosed, 1);
    EXPECT_FALSE(popup->IsShown());

    // The same through Rate it, whose callback runs before the store link.
    popup->ShowPopup(PopupType::Rating, "Rate us", "", nullptr, nullptr, nullptr, nullptr,
                     [&] {
                         popup->ShowPopup(PopupType::Info, "Thanks!", "", nullptr, nullptr, nullptr, nullptr, nullptr,
                                          IconStyle::NONE);
                     },
                     IconStyle::HAPPY);
    Tap(popup->BUTTON_RATE_IT);
    EXPECT_TRUE(popup->IsShown());
    EXPECT_EQ(popup->POPUP_TITLE->text, "Thanks!");
    // Replacing the popup from the callback does not cancel the store link, which opens exactly
    // once.
    EXPECT_EQ(backend->urlsOpened.size(), 1u);
}

TEST_F(PopupTest, RateItRunsTheCallbackBeforeOpeningTheStore) {
    // A start value that the real count cannot be mistaken for: 99 at the end would mean the
    // callback never ran, 1 that the link opened first.
    std::size_t urlsWhenCalled = 99;
    popup->ShowPopup(PopupType::Rating, "Rate us", "", nullptr, nullptr, nullptr, nullptr,
                     [&] { urlsWhenCalled = backend->urlsOpened.size(); }, IconStyle::HAPPY);
    Tap(popup->BUTTON_RATE_IT);
    EXPECT_EQ(urlsWhenCalled, 0u);
    EXPECT_EQ(backend->urlsOpened, std::vector<std::string>{"market://details?id=com.brimo.skewerdash"});
    EXPECT_FALSE(popup->IsShown());
    // Later goes nowhere.
    popup->ShowPopup(PopupType::Rating, "Rate us", "", nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::HAPPY);
    Tap(popup->BUTTON_LATER);
    // Still the one link from the Rate it press above.
    EXPECT_EQ(backend->urlsOpened.size(), 1u);
}

TEST_F(PopupTest, RateItOpensTheStoreEvenWhenItsCallbackFreedThePopup) {
    // Outside a frame a scene load is immediate: the callback frees the panel and its component.
    app.RegisterScene(0, "Elsewhere", [](App& a) { a.CreateObject("elsewhere"); });
    // This reference turns false once the component is freed, which proves below that the callback
    // really destroyed the popup.
    Ref<PopupManager> ref(popup);
    popup->ShowPopup(PopupType::Rating, "Rate us", "", nullptr, nullptr, nullptr, nullptr,
                     [&] { app.LoadSceneNow("Elsewhere"); }, IconStyle::HAPPY);
    // A direct call instead of a tap, because a tap is handled inside a frame. When the callback
    // returns, the component whose handler is running is gone, so the rest of the handler must not
    // touch its members.
    popup->Action_RATE_IT();
    EXPECT_FALSE(ref);
    EXPECT_EQ(backend->urlsOpened, std::vector<std::string>{"market://details?id=com.brimo.skewerdash"});
}

TEST_F(PopupTest, StoreLinkThatCannotOpenIsLoggedAndThePanelStillCloses) {
    // From here on the backend reports failure for links it is asked to open.
    backend->openUrlResult = false;
    testing::LogCapture log;
    int rated = 0;
    popup->ShowPopup(PopupType::Rating, "Rate us", "", nullptr, nullptr, nullptr, nullptr, [&] { ++rated; },
                     IconStyle::HAPPY);
    Tap(popup->BUTTON_RATE_IT);
    EXPECT_EQ(rated, 1);
    EXPECT_FALSE(popup->IsShown());
    // The plain message goes out as information, while the link itself is named in the single
    // error.
    EXPECT_EQ(log.infos, std::vector<std::string>{"Something went wrong with the link to store function:"});
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_TRUE(log.HasError("market://details?id=com.brimo.skewerdash"));

    // A link that opens reports nothing.
    backend->openUrlResult = true;
    popup->ShowPopup(PopupType::Rating, "Rate us", "", nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::HAPPY);
    Tap(popup->BUTTON_RATE_IT);
    // Both counts still come from the failed attempt, since the capture covers the whole test.
    EXPECT_EQ(log.infos.size(), 1u);
    EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(PopupTest, ShownPanelIsInFrontOfTheSceneAndBlocksWhatLiesUnder) {
    // A button the scene adds to the canvas after the popup was built, right where OK will be.
    int underneath = 0;
    // The button is as large as the canvas, so it lies under every point tapped below. Being added
    // later, it would come in front of the panel by sibling order, so showing the popup has to
    // move the panel forward.
    Button* under = Ui::CreateButton(canvas, "SceneButton", "Play", {1080, 1920});
    under->onClick += [&] { ++underneath; };
    int ok = 0;
    popup->ShowPopup(PopupType::Info, "T", "B", [&] { ++ok; }, nullptr, nullptr, nullptr, nullptr, IconStyle::NONE);
    Tap(popup->BUTTON_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(underneath, 0);

    // Outside the card, the dimmed panel still takes the press (once a frame has shown it).
    popup->ShowPopup(PopupType::Info, "T", "B", nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::NONE);
    app.AdvanceFrames(1);
    // Close to the corner of the screen and well away from the card.
    backend->Tap({20, 20});
    app.AdvanceFrames(2);
    EXPECT_EQ(underneath, 0);
    // A press beside the card is swallowed but does not close the popup; only its buttons do.
    EXPECT_TRUE(popup->IsShown());

    // Hidden, it lets presses through.
    popup->Action_CLOSE();
    backend->Tap({20, 20});
    app.AdvanceFrames(2);
    // The same spot now reaches the scene's button, so the earlier tap there was stopped by the
    // panel and did not simply miss.
    EXPECT_EQ(underneath, 1);
}

// Stands outside the fixture, which always hands the popup a canvas.
TEST(PopupBuild, WithoutASceneCanvasItBringsItsOwnInFront) {
    auto* headless = new HeadlessBackend(1080, 1920);
    App app{std::unique_ptr<Backend>(headless)};
    Canvas* scene = Ui::CreateCanvas(app, "SceneCanvas", {1080, 1920}, 0.5f, 50);
    int underneath = 0;
    // Fills the whole scene canvas, so any press that the popup lets through is counted.
    Ui::CreateButton(scene, "Everything", "", {1080, 1920})->onClick += [&] { ++underneath; };
    PopupManager* popup = PopupManager::Build(app);
    app.AdvanceFrames(1);
    EXPECT_EQ(PopupManager::instance, popup);
    int ok = 0;
    popup->ShowPopup(PopupType::Info, "T", "B", [&] { ++ok; }, nullptr, nullptr, nullptr, nullptr, IconStyle::NONE);
    // The same steps as the fixture's Tap: lay out first so that the centre is current, then let
    // frames handle the input.
    app.ui().Layout();
    headless->Tap(UiRect::Of(popup->BUTTON_OK.get())->ScreenCenter());
    app.AdvanceFrames(2);
    EXPECT_EQ(ok, 1);
    // The panel on its own canvas has to win the press over the scene's canvas, not merely receive
    // it as well.
    EXPECT_EQ(underneath, 0);
}

} // namespace
} // namespace skewer
