/*
 * Drives toggles, input fields and sliders through taps, drags, typed text and key presses, then
 * checks the widget's state, the notices its listeners hear and what is drawn. The fixture
 * supplies the canvas, the app and a backend that takes scripted input and counts text input
 * starts and stops. Tap and Drag have taken effect when they return, whereas typed text and
 * injected keys need a frame to be advanced before a check can see them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Time.hpp"
#include "engine/ui/UiFixture.hpp"

namespace skewer {
namespace {

using testing::UiFixture;

class UiWidgetsTest : public UiFixture {};

TEST_F(UiWidgetsTest, ToggleFlipsNotifiesAndListenersCanBeRemoved) {
    Toggle* toggle = Ui::CreateToggle(canvas, "Sound", true);
    Object* check = toggle->graphic.get();
    ASSERT_NE(check, nullptr);
    std::vector<bool> heard;
    // The value returned by += is the handle that -= needs later to remove this one listener.
    auto subscription = toggle->onValueChanged += [&](bool on) { heard.push_back(on); };

    Tap(toggle);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(check->activeSelf());
    EXPECT_EQ(heard, std::vector<bool>{false});

    toggle->onValueChanged -= subscription;
    Tap(toggle);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(check->activeSelf());
    EXPECT_EQ(heard.size(), 1u);

    // Removing every listener at once, then setting the state silently.
    toggle->onValueChanged += [&](bool on) { heard.push_back(on); };
    // Drops the listener added just above; were it still there, the SetIsOn(true) below would be
    // heard twice.
    toggle->onValueChanged.Reset();
    EXPECT_EQ(toggle->onValueChanged.ListenerCount(), 0u);
    toggle->onValueChanged += [&](bool on) { heard.push_back(on); };
    // The second tap left the toggle on, so this is a real change: the graphic follows it, yet the
    // new listener hears nothing.
    toggle->SetIsOnWithoutNotify(false);
    EXPECT_FALSE(check->activeSelf());
    toggle->SetIsOn(false);  // no change, no notice
    EXPECT_EQ(heard.size(), 1u);
    toggle->SetIsOn(true);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(UiWidgetsTest, InputFieldTakesTypedTextAndBackspace) {
    InputField* field = Ui::CreateInputField(canvas, "Email", "Email address");
    Button* elsewhere = Ui::CreateButton(canvas, "Other", "Other");
    UiRect::Of(&elsewhere->object())->SetPosition({0, -500});
    std::vector<std::string> changes, ends;
    field->onValueChanged += [&](const std::string& t) { changes.push_back(t); };
    field->onEndEdit += [&](const std::string& t) { ends.push_back(t); };

    backend->Type("ignored");  // nothing has focus yet
    // This frame has to pass before the tap: text still waiting when the field gains focus could
    // end up in it.
    app.AdvanceFrames(1);
    EXPECT_EQ(field->text(), "");
    Tap(field);
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(backend->textInputStarts, 1);

    // Four inputs make four notices, each with the whole text so far. "c" and "é" come in one Type
    // call and count as one change; the first backspace takes both bytes of "é".
    backend->Type("ab");
    backend->Type("c\xC3\xA9");  // "cé"
    backend->PressBackspace();    // removes the whole "é"
    backend->PressBackspace();
    app.AdvanceFrames(4);
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(changes, (std::vector<std::string>{"ab", "abc\xC3\xA9", "abc", "ab"}));
    app.AdvanceFrames(1);
    EXPECT_EQ(field->textComponent->text, "ab");
    EXPECT_FALSE(field->placeholder->enabled());

    Tap(elsewhere);  // pressing anything else ends editing
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(backend->textInputStops, 1);
    EXPECT_EQ(ends, std::vector<std::string>{"ab"});
    backend->Type("zz");
    app.AdvanceFrames(1);
    EXPECT_EQ(field->text(), "ab");

    field->SetText("");
    app.AdvanceFrames(1);
    EXPECT_TRUE(field->placeholder->enabled());
}

TEST_F(UiWidgetsTest, InputFieldRulesFilterWhatIsTyped) {
    struct Case {
        ContentType type;
        bool password;
        // Counts characters, not bytes, and 0 means no limit: the fifth row types four two-byte
        // letters and keeps three, which are six bytes.
        int limit;
        const char* typed;
        const char* text;
        const char* shown;
    };
    // The Number row drops the letter, the minus and the space before its limit counts, so
    // "12a3-45 678" gives 12345678, cut to 123456. The password row keeps seven bytes but shows
    // six stars, one per character. Its literal is split before "cret" because a hex escape
    // swallows the hex digits that follow it, and "c" is one.
    const Case cases[] = {
        {ContentType::Standard, false, 0, "John Doe", "John Doe", "John Doe"},
        {ContentType::Email, false, 0, " me@example.com ", "me@example.com", "me@example.com"},
        {ContentType::Number, false, 6, "12a3-45 678", "123456", "123456"},
        {ContentType::Standard, true, 0, "s\xC3\xA9" "cret", "s\xC3\xA9" "cret", "******"},
        {ContentType::Standard, false, 3, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9"},
        {ContentType::Standard, false, 0, "a\tb\nc\x7F\xFF", "abc", "abc"},  // no control bytes, no broken UTF-8
    };
    InputField* field = Ui::CreateInputField(canvas, "Field", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        field->SetTextWithoutNotify("");
        field->contentType = c.type;
        field->password = c.password;
        field->characterLimit = c.limit;
        Tap(field);
        backend->Type(c.typed);
        app.AdvanceFrames(1);
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(field->textComponent->text, c.shown);
    }
}

TEST_F(UiWidgetsTest, PasteSelectAllTabAndEnterInAForm) {
    InputField* email = Ui::CreateInputField(canvas, "Email", "");
    InputField* password = Ui::CreateInputField(canvas, "Password", "");
    UiRect::Of(&password->object())->SetPosition({0, -200});
    email->contentType = ContentType::Email;
    // Leaves room for the 15 characters of the first paste and 5 of the second, "ann@e".
    email->characterLimit = 20;
    password->password = true;
    std::vector<std::string> submitted;
    password->onSubmit += [&](const std::string& t) { submitted.push_back(t); };
    auto key = [&](Key k) {
        app.Inject(InputEvent::Press(k));
        app.AdvanceFrames(1);
    };

    Tap(email);
    backend->SetClipboard(" ann@example.com\n");
    key(Key::Paste);
    EXPECT_EQ(email->text(), "ann@example.com") << "pasted text is filtered like typing";
    key(Key::Paste);
    EXPECT_EQ(email->text(), "ann@example.comann@e") << "and cut at the limit";

    key(Key::SelectAll);
    EXPECT_TRUE(email->allSelected());
    backend->Type("b");
    app.AdvanceFrames(1);
    EXPECT_EQ(email->text(), "b") << "typing replaces the selection";
    EXPECT_FALSE(email->allSelected());
    // These letters are taken before the key sent after them: they join the "b", then the whole
    // text is selected. In the other order they would replace the "b".
    backend->Type("ob@example.com");
    key(Key::SelectAll);
    backend->Type(" ");  // nothing of it is accepted: the selection stays
    app.AdvanceFrames(1);
    EXPECT_EQ(email->text(), "bob@example.com");
    key(Key::Backspace);
    EXPECT_EQ(email->text(), "") << "backspace clears the selection";
    backend->Type("bob@example.com");
    app.AdvanceFrames(1);

    key(Key::Tab);
    EXPECT_TRUE(password->isFocused());
    backend->Type("secret words");
    key(Key::SelectAll);
    app.AdvanceFrames(1);
    DrawList list;
    app.ui().AppendDrawCommands(list);
    const ScreenRect& shown = UiRect::Of(&password->textComponent->object())->rect();
    // Looks for a half-transparent rectangle wider than 100 whose centre lies on the text's line.
    // Rects count y upwards and draw commands downwards on the 1920-high screen, so the rect's
    // max.y becomes the upper bound 1920 - max.y.
    const bool highlighted = std::any_of(list.begin(), list.end(), [&](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::Rect && c.color.a > 0.3f && c.color.a < 0.5f && c.size.x > 100 &&
               c.center.y > 1920 - shown.max.y && c.center.y < 1920 - shown.min.y;
    });
    EXPECT_TRUE(highlighted) << "the selection shows as a band over the text";
    EXPECT_EQ(password->textComponent->text, "************") << "a password never shows";
    key(Key::Enter);
    EXPECT_FALSE(password->isFocused());
    EXPECT_FALSE(password->allSelected()) << "the selection ends with editing";
    EXPECT_EQ(submitted, std::vector<std::string>{"secret words"});
    key(Key::Paste);
    EXPECT_EQ(password->text(), "secret words") << "no field has focus: nothing is pasted";
    key(Key::Tab);
    EXPECT_FALSE(email->isFocused());
}

TEST_F(UiWidgetsTest, HidingTheFocusedFieldStopsTextInputWithoutEndingEdit) {
    InputField* field = Ui::CreateInputField(canvas, "Code", "");
    int ends = 0;
    field->onEndEdit += [&](const std::string&) { ++ends; };
    Tap(field);
    // Hiding the object takes away the focus and the text input, but that is not the user
    // finishing the edit, so onEndEdit stays silent.
    field->object().SetActive(false);
    EXPECT_EQ(app.ui().focusedField(), nullptr);
    EXPECT_EQ(backend->textInputStops, 1);
    EXPECT_EQ(ends, 0);
    field->object().SetActive(true);
    field->ActivateInputField();
    field->DeactivateInputField();  // as Enter does
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(backend->textInputStops, 2);
}

TEST_F(UiWidgetsTest, SliderFollowsThePointerAcrossItsWidth) {
    Slider* slider = Ui::CreateSlider(canvas, "Volume", 0, 1, 1, {500, 60});
    std::vector<float> heard;
    slider->onValueChanged += [&](float v) { heard.push_back(v); };
    // The rect read next comes from the layout, so the layout has to be done first.
    app.ui().Layout();
    const ScreenRect r = UiRect::Of(&slider->object())->rect();  // x 290..790
    const float y = r.center().y;

    Tap(Vec2{r.min.x + 125, y});
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    // The drag begins where the value already is 0.25, so its press adds no notice; just the
    // clamped 1 is heard. The vertical drift of 200 has no effect.
    Drag({r.min.x + 125, y}, {r.max.x + 300, y + 200});  // dragging past the end clamps
    EXPECT_FLOAT_EQ(slider->value(), 1);
    EXPECT_EQ(heard, (std::vector<float>{0.25f, 1}));
    // The fill reaches the value, the handle sits on it.
    EXPECT_FLOAT_EQ(slider->fillRect->rect().max.x, r.max.x);
    EXPECT_FLOAT_EQ(slider->handleRect->ScreenCenter().x, r.max.x);

    slider->wholeNumbers = true;
    // Changing the range gives no notice: the three entries counted at the end are 0.25, 1 and the
    // 3 from the tap.
    slider->maxValue = 10;
    Tap(Vec2{r.min.x + 160, y});  // 3.2 rounds to 3
    EXPECT_FLOAT_EQ(slider->value(), 3);
    slider->SetValueWithoutNotify(-4);
    EXPECT_FLOAT_EQ(slider->value(), 0);
    EXPECT_EQ(heard.size(), 3u);
}

// A slider of 0 and 1 is a switch: a tap anywhere flips it, even on the side it already shows,
// and a drag still places it where it is let go.
TEST_F(UiWidgetsTest, ASwitchSliderFlipsOnATapAnywhere) {
    Slider* sw = Ui::CreateSlider(canvas, "Sound", 0, 1, 1, {200, 70});
    sw->wholeNumbers = true;
    std::vector<float> heard;
    sw->onValueChanged += [&](float v) { heard.push_back(v); };
    app.ui().Layout();
    const ScreenRect r = UiRect::Of(&sw->object())->rect();
    const float y = r.center().y;
    // Following the pointer would give 190 / 200 = 0.95, rounded to 1, and change nothing; the
    // flip makes it 0.
    Tap(Vec2{r.max.x - 10, y});  // on the "on" side, where the handle is
    EXPECT_FLOAT_EQ(sw->value(), 0);
    Tap(Vec2{r.min.x + 10, y});  // on the "off" side
    EXPECT_FLOAT_EQ(sw->value(), 1);
    Tap(r.center());
    EXPECT_FLOAT_EQ(sw->value(), 0);
    Drag({r.min.x + 5, y}, {r.max.x - 5, y});
    EXPECT_FLOAT_EQ(sw->value(), 1);
    EXPECT_EQ(heard, (std::vector<float>{0, 1, 0, 1}));
}

// Text longer than its field stays inside it: drawn clipped to the field's inner area, scrolled so
// that its end and the caret show while editing and its start once editing ends.
TEST_F(UiWidgetsTest, ALongTextScrollsInsideItsFieldAndKeepsTheCaretInView) {
    InputField* field = Ui::CreateInputField(canvas, "Email", "Email address", {700, 110}, 40);
    Button* elsewhere = Ui::CreateButton(canvas, "Other", "Other");
    UiRect::Of(&elsewhere->object())->SetPosition({0, -500});
    Tap(field);
    const std::string longText = "a.very.long.address.that.does.not.fit@example.com.and.more";
    backend->Type(longText);
    app.AdvanceFrames(1);
    // Time moves to 0.1 s past the next whole second: from 3.4 s this adds 1 - 0.4 + 0.1 = 0.7 and
    // ends at 4.1 s. Without it the search below could run while the caret is blinked off.
    app.Advance(1.0 - std::fmod(Time::unscaledTimeAsDouble(), 1.0) + 0.1);  // the caret's shown half-second
    const ScreenRect box = UiRect::Of(&field->object())->rect();
    // Kept in a named list because line and caret point into it.
    const DrawList cmds = Draw();
    const DrawCommand* line = nullptr;
    const DrawCommand* caret = nullptr;
    for (const DrawCommand& c : cmds) {
        if (c.kind == DrawCommand::Kind::Text && c.text == longText) line = &c;
        if (c.kind == DrawCommand::Kind::Rect && c.size.x < 10) caret = &c;
    }
    ASSERT_NE(line, nullptr);
    ASSERT_NE(caret, nullptr);
    // Screen y grows down in draw commands; the field's rect is bottom-up.
    const float top = 1920 - box.max.y, bottom = 1920 - box.min.y;
    EXPECT_GT(line->size.x, box.size().x);  // it does not fit ...
    EXPECT_GE(line->clipMin.x, box.min.x);  // ... and is cut at the field
    EXPECT_LE(line->clipMax.x, box.max.x);
    EXPECT_GE(line->clipMin.y, top);
    EXPECT_LE(line->clipMax.y, bottom);
    // Centre plus half the width is the text's right edge, which should lie about 20 inside the
    // field's right side.
    EXPECT_NEAR(line->center.x + line->size.x / 2, box.max.x - 20, 12);  // its end shows at the right
    EXPECT_GT(caret->center.x, line->clipMin.x);
    EXPECT_LT(caret->center.x, line->clipMax.x);
    EXPECT_GE(caret->clipMin.x, box.min.x);
    EXPECT_LE(caret->clipMax.x, box.max.x);

    Tap(elsewhere);
    const DrawList after = Draw();
    const auto shown = std::find_if(after.begin(), after.end(), [&](const DrawCommand& c) { return c.text == longText; });
    ASSERT_NE(shown, after.end());
    EXPECT_NEAR(shown->center.x - shown->size.x / 2, box.min.x + 20, 2);  // not editing: its start shows
}

// After SelectAll from code the whole text is replaced by what is typed next.
TEST_F(UiWidgetsTest, ASelectedTextIsReplacedByTyping) {
    InputField* field = Ui::CreateInputField(canvas, "Email", "");
    field->SetText("old@example.com");
    field->ActivateInputField();
    field->SelectAll();
    EXPECT_TRUE(field->allSelected());
    backend->Type("n");
    app.AdvanceFrames(1);
    EXPECT_EQ(field->text(), "n");
}

} // namespace
} // namespace skewer
