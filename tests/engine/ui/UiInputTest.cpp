#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Input.hpp"
#include "engine/ui/UiFixture.hpp"

namespace skewer {
namespace {

using testing::UiFixture;

class UiInputTest : public UiFixture {
protected:
    // A button that counts its clicks into `clicks`.
    Button* CountingButton(UiParent parent, const std::string& name, int& clicks, Vec2 size = {300, 120}) {
        Button* b = Ui::CreateButton(parent, name, name, size);
        b->onClick += [&clicks] { ++clicks; };
        return b;
    }
};

TEST_F(UiInputTest, TapOnButtonFiresOnClickOnce) {
    int clicks = 0;
    Button* b = CountingButton(canvas, "Play", clicks);
    Tap(b);
    EXPECT_EQ(clicks, 1);
    app.AdvanceFrames(10);
    EXPECT_EQ(clicks, 1);
    Tap(b);
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiInputTest, ReleaseMustComeOverTheButtonThatWasPressed) {
    int left = 0, right = 0;
    Button* a = CountingButton(canvas, "A", left);
    Button* b = CountingButton(canvas, "B", right);
    UiRect::Of(&a->object())->SetPosition({-300, 0});
    UiRect::Of(&b->object())->SetPosition({300, 0});
    app.ui().Layout();
    const Vec2 onA = UiRect::Of(&a->object())->ScreenCenter();
    const Vec2 onB = UiRect::Of(&b->object())->ScreenCenter();

    Drag(onA, onB);
    Drag(onA, {onA.x, 1800});  // released over nothing
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    // Moving off and back within the same button still clicks it.
    Drag(onA, onA + Vec2{100, 30});
    EXPECT_EQ(left, 1);
}

TEST_F(UiInputTest, ShownPanelBlocksTheButtonUnderIt) {
    int clicks = 0;
    Button* b = CountingButton(canvas, "Under", clicks);
    UiImage* panel = Ui::CreatePanel(canvas, "Popup", Color::Hex(0x000000, 0.6f));
    Tap(b);
    EXPECT_EQ(clicks, 0);

    panel->raycastTarget = false;  // a picture that takes no presses lets them through
    Tap(b);
    EXPECT_EQ(clicks, 1);

    panel->raycastTarget = true;
    panel->object().SetActive(false);
    Tap(b);
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiInputTest, TopMostOfOverlappingElementsWins) {
    // Later siblings above earlier ones.
    {
        int first = 0, second = 0;
        Button* a = CountingButton(canvas, "First", first);
        CountingButton(canvas, "Second", second);
        Tap(a);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 1);
        app.Destroy(&a->object());
        app.AdvanceFrames(1);
    }
    // A canvas of higher sortingOrder above one created later.
    {
        Canvas* front = Ui::CreateCanvas(app, "Front", {1080, 1920}, 0.5f, 10);
        Canvas* back = Ui::CreateCanvas(app, "Back", {1080, 1920}, 0.5f, 5);
        int inFront = 0, inBack = 0;
        Button* f = CountingButton(front, "F", inFront);
        CountingButton(back, "B", inBack);
        Tap(f);
        EXPECT_EQ(inFront, 1);
        EXPECT_EQ(inBack, 0);
        front->sortingOrder = 1;
        Tap(f);
        EXPECT_EQ(inFront, 1);
        EXPECT_EQ(inBack, 1);
        app.Destroy(&front->object());
        app.Destroy(&back->object());
        app.AdvanceFrames(1);
    }
    // A child above its parent; a press on a plain picture inside a button goes to the button.
    {
        int parent = 0, child = 0;
        Button* outer = CountingButton(canvas, "Outer", parent, {600, 600});
        Button* inner = CountingButton(outer, "Inner", child, {200, 200});
        Tap(inner);
        EXPECT_EQ(child, 1);
        EXPECT_EQ(parent, 0);
        UiImage* icon = Ui::CreateImage(outer, "Icon", nullptr, {100, 100});
        UiRect::Of(&icon->object())->SetPosition({0, 200});
        Tap(icon);
        EXPECT_EQ(parent, 1);
    }
}

TEST_F(UiInputTest, HiddenOrNotInteractableButtonDoesNothing) {
    struct Case {
        const char* name;
        void (*apply)(Button&);
        bool backGetsIt;  // whether the press reaches the button behind
    };
    const Case cases[] = {
        {"hidden", [](Button& b) { b.object().SetActive(false); }, true},
        {"parent hidden", [](Button& b) { b.object().transform().parent()->SetActive(false); }, true},
        {"component disabled", [](Button& b) {
             b.SetEnabled(false);
             b.object().GetComponent<UiImage>()->raycastTarget = false;
         }, true},
        {"not interactable", [](Button& b) { b.interactable = false; }, false},
        {"group not interactable", [](Button& b) { b.object().AddComponent<OpacityGroup>()->interactable = false; }, false},
        {"group lets presses through", [](Button& b) { b.object().AddComponent<OpacityGroup>()->blocksRaycasts = false; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int back = 0, front = 0;
        Button* behind = CountingButton(canvas, "Behind", back);
        UiRect* holder = Ui::CreateElement(canvas, "Holder", {300, 120});
        Button* b = CountingButton(holder, "Front", front);
        c.apply(*b);
        Tap(behind);
        EXPECT_EQ(front, 0);
        EXPECT_EQ(back, c.backGetsIt ? 1 : 0);
        app.Destroy(&behind->object());
        app.Destroy(&holder->object());
        app.AdvanceFrames(1);
    }
}

TEST_F(UiInputTest, ClickHandlerMayDestroyItsOwnButton) {
    Button* b = Ui::CreateButton(canvas, "Once", "Once");
    Ref<Object> button(&b->object());
    int laterHandler = 0;
    b->onClick += [&] { app.Destroy(button.get()); };
    b->onClick += [&] { ++laterHandler; };
    Tap(b);
    EXPECT_EQ(laterHandler, 1);  // handlers run over a snapshot
    EXPECT_FALSE(button);
    app.AdvanceFrames(3);
}

TEST_F(UiInputTest, ClickHandlerMayTearTheSceneDownAtOnce) {
    int built = 0;
    app.RegisterScene(0, "Empty", [&](App&) { ++built; });
    Button* b = Ui::CreateButton(canvas, "Leave", "Leave");
    Ref<Object> button(&b->object());
    b->onClick += [&] { app.LoadSceneNow("Empty"); };
    Tap(b);
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(button);
    app.AdvanceFrames(3);
}

TEST_F(UiInputTest, PointerOverUiFollowsTheTopMostHit) {
    Button* b = Ui::CreateButton(canvas, "B", "B");
    app.ui().Layout();
    backend->PointerDown(UiRect::Of(&b->object())->ScreenCenter());
    app.AdvanceFrames(1);
    EXPECT_TRUE(Input::IsPointerOverUi());
    backend->PointerUp({50, 50});
    app.AdvanceFrames(1);
    EXPECT_FALSE(Input::IsPointerOverUi());
    // A text takes no presses unless asked to.
    Text* label = Ui::CreateText(canvas, "Label", "Hello", 40);
    UiRect::Of(&label->object())->Place({0, 0}, {0, 0}, {200, 200});
    backend->PointerDown({50, 50});
    app.AdvanceFrames(1);
    EXPECT_FALSE(Input::IsPointerOverUi());
    label->raycastTarget = true;
    backend->PointerUp({50, 50});
    app.AdvanceFrames(1);
    EXPECT_TRUE(Input::IsPointerOverUi());
}

// What game code saw of the frame's input in its Update.
class InputProbe : public Component {
public:
    bool down = false;
    bool overUi = false;

protected:
    void Update() override {
        down = Input::GetPointerDown();
        overUi = Input::IsPointerOverUi();
    }
};

TEST_F(UiInputTest, InjectedInputArrivesInTheNextFrameInItsOrder) {
    auto* probe = app.CreateObject("probe")->AddComponent<InputProbe>();
    int clicks = 0;
    Button* ok = CountingButton(canvas, "OK", clicks);
    ok->onClick += [ok] { ok->object().SetActive(false); };
    app.AdvanceFrames(1);
    const Vec2 onOk = UiRect::Of(&ok->object())->ScreenCenter();

    // A down and an up queued together are one tap within the next frame. The press is the UI's
    // for the whole frame, although the button hid itself.
    app.Inject(InputEvent::Down(onOk));
    app.Inject(InputEvent::Up(onOk));
    EXPECT_EQ(clicks, 0);
    app.AdvanceFrames(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(probe->down);
    EXPECT_TRUE(probe->overUi);
    // The same tap with the button gone reaches the game.
    app.Inject(InputEvent::Down(onOk));
    app.Inject(InputEvent::Up(onOk));
    app.AdvanceFrames(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(probe->down);
    EXPECT_FALSE(probe->overUi);

    // Keys and text in order: typing, Tab to the next field, typing, Enter.
    InputField* first = Ui::CreateInputField(canvas, "First", "");
    InputField* second = Ui::CreateInputField(canvas, "Second", "");
    UiRect::Of(&first->object())->SetPosition({0, 300});
    UiRect::Of(&second->object())->SetPosition({0, -300});
    std::vector<std::string> ended;
    second->onEndEdit += [&](const std::string& text) { ended.push_back(text); };
    app.AdvanceFrames(1);
    app.Inject(InputEvent::Down(UiRect::Of(&first->object())->ScreenCenter()));
    app.Inject(InputEvent::Up(UiRect::Of(&first->object())->ScreenCenter()));
    app.Inject(InputEvent::Typed("ab"));
    app.Inject(InputEvent::Press(Key::Tab));
    app.Inject(InputEvent::Typed("cd"));
    app.Inject(InputEvent::Press(Key::Backspace));
    app.Inject(InputEvent::Press(Key::Enter));
    app.AdvanceFrames(1);
    EXPECT_EQ(first->text(), "ab");
    EXPECT_EQ(second->text(), "c");
    EXPECT_EQ(ended, std::vector<std::string>{"c"});
    EXPECT_EQ(app.ui().focusedField(), nullptr);
}

TEST_F(UiInputTest, DragInsideScrollViewScrollsAndClicksNothing) {
    ScrollView* view = Ui::CreateScrollView(canvas, "List", {600, 400});
    view->SetScrollOffset({0, 9999});  // kept until a layout knows how far the content reaches
    std::vector<Button*> rows;
    int clicks = 0;
    for (int i = 0; i < 10; ++i) {
        Button* row = CountingButton(view->content.get(), "Row" + std::to_string(i), clicks, {600, 100});
        rows.push_back(row);
    }
    app.ui().Layout();
    EXPECT_FLOAT_EQ(view->maxScrollOffset().y, 600);
    EXPECT_FLOAT_EQ(view->scrollOffset().y, 600);
    view->SetVerticalNormalizedPosition(1);
    app.ui().Layout();
    EXPECT_FLOAT_EQ(view->scrollOffset().y, 0);

    const Vec2 onRow = UiRect::Of(&rows[0]->object())->ScreenCenter();
    Drag(onRow, onRow + Vec2{0, 250});
    EXPECT_EQ(clicks, 0);
    EXPECT_FLOAT_EQ(view->scrollOffset().y, 250);
    // Row 2 now sits where row 0 was (moved up by 250 - 200 = 50 more).
    EXPECT_FLOAT_EQ(UiRect::Of(&rows[2]->object())->ScreenCenter().y, onRow.y + 50);

    Drag(onRow, onRow + Vec2{0, 5000});  // clamped at the end
    EXPECT_FLOAT_EQ(view->scrollOffset().y, 600);
    EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 0);

    // A small wobble is still a click.
    const Vec2 onRow9 = UiRect::Of(&rows[9]->object())->ScreenCenter();
    Drag(onRow9, onRow9 + Vec2{0, 4});
    EXPECT_EQ(clicks, 1);

    view->SetVerticalNormalizedPosition(1);
    app.AdvanceFrames(1);
    EXPECT_FLOAT_EQ(view->scrollOffset().y, 0);
    // Rows scrolled out of the view take no presses.
    app.ui().Layout();
    EXPECT_EQ(app.ui().Raycast(UiRect::Of(&rows[9]->object())->ScreenCenter()), nullptr);
}

} // namespace
} // namespace skewer

namespace skewer {
namespace {

class KeyboardFocusTest : public testing::UiFixture {
protected:
    void Key(skewer::Key key) {
        app.Inject(InputEvent::Press(key));
        app.AdvanceFrames(1);
    }
};

// Tab and the arrows walk the pressable buttons in painting order (round at the ends), skipping
// what is hidden, not interactable or covered by a panel; Enter presses the focused one and is
// the UI's; a pointer press drops the focus, and Enter is then free for the game.
TEST_F(KeyboardFocusTest, TabAndArrowsMoveAVisibleFocusAndEnterPressesIt) {
    int pressed[4] = {0, 0, 0, 0};
    Button* buttons[4];
    for (int i = 0; i < 4; ++i) {
        buttons[i] = Ui::CreateButton(canvas, "B" + std::to_string(i), "", {200, 100}, Color::White(), [&pressed, i] { ++pressed[i]; });
        UiRect::Of(&buttons[i]->object())->SetPosition({0, 600.0f - 300.0f * static_cast<float>(i)});
    }
    buttons[2]->interactable = false;
    app.AdvanceFrames(1);
    EXPECT_EQ(app.ui().keyboardFocus(), nullptr);
    Key(Key::Tab);
    EXPECT_EQ(app.ui().keyboardFocus(), buttons[0]);
    EXPECT_TRUE(app.ui().IsKeyTaken());
    Key(Key::Down);
    EXPECT_EQ(app.ui().keyboardFocus(), buttons[1]);
    Key(Key::Right);  // past the one that takes no presses
    EXPECT_EQ(app.ui().keyboardFocus(), buttons[3]);
    Key(Key::Tab);  // round to the first
    EXPECT_EQ(app.ui().keyboardFocus(), buttons[0]);
    Key(Key::Up);
    EXPECT_EQ(app.ui().keyboardFocus(), buttons[3]);
    Key(Key::Left);
    EXPECT_EQ(app.ui().keyboardFocus(), buttons[1]);

    // The focus is drawn: a frame around the button, over it.
    const DrawList list = Draw();
    const ScreenRect r = UiRect::Of(&buttons[1]->object())->rect();
    int frame = 0;
    for (const DrawCommand& c : list)
        if (c.kind == DrawCommand::Kind::Rect && c.size.x >= r.size().x && c.size.y < 20) ++frame;
    EXPECT_EQ(frame, 2) << "top and bottom edges";

    Key(Key::Enter);
    EXPECT_EQ(pressed[1], 1);
    EXPECT_TRUE(app.ui().IsKeyTaken());
    EXPECT_FALSE(Input::GetActionKeyDown());

    // A panel over the screen: only its own button can have the focus.
    UiImage* panel = Ui::CreatePanel(canvas, "Panel", Color::Hex(0x000000, 0.5f));
    Button* onPanel = Ui::CreateButton(panel, "OnPanel", "", {200, 100}, Color::White(), [&pressed] { ++pressed[0]; });
    app.AdvanceFrames(1);
    Key(Key::Tab);
    EXPECT_EQ(app.ui().keyboardFocus(), onPanel);
    Key(Key::Tab);
    EXPECT_EQ(app.ui().keyboardFocus(), onPanel);
    app.Destroy(&panel->object());
    app.AdvanceFrames(1);
    EXPECT_EQ(app.ui().keyboardFocus(), nullptr) << "the focused button is gone";

    Key(Key::Tab);
    ASSERT_NE(app.ui().keyboardFocus(), nullptr);
    backend->Tap({10, 10});
    app.AdvanceFrames(1);
    EXPECT_EQ(app.ui().keyboardFocus(), nullptr) << "the pointer took over";
    app.Inject(InputEvent::Press(Key::Enter));
    app.AdvanceFrames(1);
    EXPECT_FALSE(app.ui().IsKeyTaken());
    EXPECT_TRUE(Input::GetActionKeyDown()) << "Enter with no focus is the game's";
    app.Inject(InputEvent::Press(Key::Space));
    app.AdvanceFrames(1);
    EXPECT_TRUE(Input::GetActionKeyDown());
    EXPECT_EQ(pressed[0] + pressed[1] + pressed[2] + pressed[3], 1);
}

} // namespace
} // namespace skewer
