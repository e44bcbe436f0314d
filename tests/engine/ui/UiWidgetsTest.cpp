#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
    toggle->onValueChanged.Reset();
    EXPECT_EQ(toggle->onValueChanged.ListenerCount(), 0u);
    toggle->onValueChanged += [&](bool on) { heard.push_back(on); };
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
    app.AdvanceFrames(1);
    EXPECT_EQ(field->text(), "");
    Tap(field);
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(backend->textInputStarts, 1);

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
        int limit;
        const char* typed;
        const char* text;
        const char* shown;
    };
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
    app.ui().Layout();
    const ScreenRect r = UiRect::Of(&slider->object())->rect();  // x 290..790
    const float y = r.center().y;

    Tap(Vec2{r.min.x + 125, y});
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    Drag({r.min.x + 125, y}, {r.max.x + 300, y + 200});  // dragging past the end clamps
    EXPECT_FLOAT_EQ(slider->value(), 1);
    EXPECT_EQ(heard, (std::vector<float>{0.25f, 1}));
    // The fill reaches the value, the handle sits on it.
    EXPECT_FLOAT_EQ(slider->fillRect->rect().max.x, r.max.x);
    EXPECT_FLOAT_EQ(slider->handleRect->ScreenCenter().x, r.max.x);

    slider->wholeNumbers = true;
    slider->maxValue = 10;
    Tap(Vec2{r.min.x + 160, y});  // 3.2 rounds to 3
    EXPECT_FLOAT_EQ(slider->value(), 3);
    slider->SetValueWithoutNotify(-4);
    EXPECT_FLOAT_EQ(slider->value(), 0);
    EXPECT_EQ(heard.size(), 3u);
}

} // namespace
} // namespace skewer
