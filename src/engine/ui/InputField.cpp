#include <vector>

#include "engine/App.hpp"
#include "engine/ui/Fonts.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {
namespace {

// Bytes of the UTF-8 sequence that starts with `lead`; 0 for a byte that cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

std::size_t CountCodePoints(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The width in screen pixels that `element` gets below `ancestor`, whose rect is laid out, going
// down through the anchors and sizes in between (the layout of this frame is not done yet below the
// field when the field lays out).
float WidthBelow(const Object& ancestor, const Object& element) {
    std::vector<const Object*> chain;
    for (const Object* o = &element; o && o != &ancestor; o = o->transform().parent()) chain.push_back(o);
    const UiRect* top = ancestor.GetComponent<UiRect>();
    float width = top ? top->rect().size().x : 0;
    float scale = top ? top->scale().x : 1;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const UiRect* r = (*it)->GetComponent<UiRect>();
        if (!r) continue;
        const float local = (*it)->transform().localScale.x;
        width = (width * (r->anchorMax.x - r->anchorMin.x) + r->sizeDelta.x * scale) * local;
        scale *= local;
    }
    return width;
}

} // namespace

void InputField::ScrollText(Text& shown) {
    const UiRect* own = object().GetComponent<UiRect>();
    const float scale = own ? own->scale().x : 1;
    Vec2& shift = shown.transform().localPosition;
    float moved = 0;
    if (scale > 0 && !shown.text.empty()) {
        const float area = WidthBelow(object(), shown.object());
        const float wide = Fonts::Measure(shown.text, Text::PixelsAt(shown.fontSize, scale), shown.bold, shown.face).x;
        const float room = 6 * scale;  // the caret's own width beside the last letter
        if (wide + room > area) {
            // Where the text's two ends fall, from the area's left, as the text is aligned.
            float left = 0;
            if (shown.alignment == TextAlign::Center) left = (area - wide) / 2;
            if (shown.alignment == TextAlign::Right) left = area - wide;
            moved = isFocused() ? area - room - (left + wide) : -left;
        }
        moved /= scale;
    }
    if (shift.x != moved) shift.x = moved;
}

std::string InputField::Accept(const std::string& current, const std::string& typed) const {
    std::string out = current;
    std::size_t count = CountCodePoints(current);
    std::size_t i = 0;
    while (i < typed.size()) {
        const auto lead = static_cast<unsigned char>(typed[i]);
        std::size_t len = SequenceLength(lead);
        bool valid = len > 0 && i + len <= typed.size();
        for (std::size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(typed[i + k]) & 0xC0) == 0x80;
        if (!valid) {  // stray bytes are dropped, so the text stays valid UTF-8
            ++i;
            continue;
        }
        bool keep = !(len == 1 && (lead < 0x20 || lead == 0x7F));  // one line: no control characters
        if (keep && contentType == ContentType::Email) keep = !(len == 1 && lead == ' ');
        if (keep && contentType == ContentType::Number) keep = len == 1 && lead >= '0' && lead <= '9';
        if (keep && characterLimit > 0 && count >= static_cast<std::size_t>(characterLimit)) break;
        if (keep) {
            out.append(typed, i, len);
            ++count;
        }
        i += len;
    }
    return out;
}

void InputField::SetText(std::string value) {
    const std::string next = Accept({}, value);
    allSelected_ = false;
    if (next == text_) return;
    text_ = next;
    const std::string copy = text_;  // a listener may change the text again
    onValueChanged.Invoke(copy);
}

void InputField::SetTextWithoutNotify(std::string value) {
    text_ = Accept({}, value);
    allSelected_ = false;
}

bool InputField::isFocused() const { return app().ui().focusedField() == this; }

void InputField::ActivateInputField() {
    if (IsInteractable()) app().ui().Focus(this);
}

void InputField::DeactivateInputField() { app().ui().Unfocus(this, true); }

void InputField::OnPointerDown(Vec2) { ActivateInputField(); }

void InputField::OnDisable() { app().ui().Unfocus(this, false); }

void InputField::Type(const std::string& typed) {
    // A selection is replaced by what is typed, unless nothing of it is accepted.
    std::string next = Accept(allSelected_ ? std::string() : text_, typed);
    if (allSelected_ && next.empty()) return;
    allSelected_ = false;
    if (next == text_) return;
    text_ = next;
    const std::string copy = text_;
    onValueChanged.Invoke(copy);
}

void InputField::Backspace() {
    if (allSelected_) {
        allSelected_ = false;
        text_.clear();
        const std::string copy = text_;
        onValueChanged.Invoke(copy);
        return;
    }
    if (text_.empty()) return;
    std::size_t end = text_.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) --end;
    text_.erase(end);
    const std::string copy = text_;
    onValueChanged.Invoke(copy);
}

void InputField::OnLayout() {
    if (Text* shown = textComponent.get()) {
        std::string display = password ? std::string(CountCodePoints(text_), '*') : text_;
        if (shown->text != display) shown->text = std::move(display);
        ScrollText(*shown);
    }
    if (Text* hint = placeholder.get())
        if (hint->enabled() != text_.empty()) hint->SetEnabled(text_.empty());
}

} // namespace skewer
