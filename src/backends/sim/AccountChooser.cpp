#include "backends/sim/AccountChooser.hpp"

#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {
namespace {
constexpr int CHOOSER_SORTING_ORDER = 900;  // above every screen and popup of the game

// A name for a typed address: its local part, capitalised.
std::string NameFor(const std::string& email) {
    std::string name = email.substr(0, email.find('@'));
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}
} // namespace

const std::vector<SimIdentity>& AccountChooser::DefaultIdentities() {
    static const std::vector<SimIdentity> identities{{"sam.player@example.com", "Sam Player"},
                                                      {"alex.tester@example.com", "Alex Tester"}};
    return identities;
}

AccountChooser* AccountChooser::Show(App& app, const std::string& title, const std::vector<SimIdentity>& suggestions,
                                     std::function<void(const SimIdentity&)> picked, std::function<void()> cancelled) {
    App::BuildScope scope(app);
    Canvas* canvas = Ui::CreateCanvas(app, "AccountChooser", {1080, 1920}, 0.5f, CHOOSER_SORTING_ORDER);
    auto* chooser = canvas->object().AddComponent<AccountChooser>();
    chooser->picked_ = std::move(picked);
    chooser->cancelled_ = std::move(cancelled);

    Ui::CreatePanel(canvas, "Dim", Color{0, 0, 0, 0.6f});
    UiImage* box = Ui::CreatePanel(canvas, "Box", Color::Hex(0xFAFAFA));
    UiRect::Of(&box->object())->Place({0.5f, 0.5f}, {0, 0}, {900, 1100});
    auto* list = box->object().AddComponent<VerticalLayout>();
    list->spacing = 24;
    list->padding = Padding{48, 48, 48, 48};
    list->childAlignment = ChildAlignment::UpperCenter;

    Ui::CreateText(box, "Title", title, 52, Color::Hex(0x202124), {800, 90})->bold = true;
    Ui::CreateText(box, "Hint", "Choose an account", 38, Color::Hex(0x5F6368), {800, 60});
    Ref<AccountChooser> self(chooser);
    int index = 0;
    for (const SimIdentity& identity : suggestions) {
        Ui::CreateButton(box, "Account" + std::to_string(index++), identity.name + "\n" + identity.email, {800, 150},
                         Color::Hex(0xE8F0FE), [self, identity] {
                             if (self) self->Pick(identity);
                         });
    }
    InputField* field = Ui::CreateInputField(box, "Email", "Use another account (e-mail)", {800, 110}, 38);
    field->contentType = ContentType::Email;
    Ref<InputField> fieldRef(field);
    Ui::CreateButton(box, "Continue", "Continue", {800, 120}, Color::Hex(0x1A73E8), [self, fieldRef] {
        if (!self || !fieldRef) return;
        const std::string email = fieldRef->text();
        const auto at = email.find('@');
        if (at == std::string::npos || at == 0 || at + 1 >= email.size()) return;  // not an address yet
        self->Pick({email, NameFor(email)});
    });
    Ui::CreateButton(box, "Cancel", "Cancel", {800, 120}, Color::Hex(0xDADCE0), [self] {
        if (self) self->Cancel();
    });
    return chooser;
}

void AccountChooser::Pick(const SimIdentity& identity) {
    if (answered_) return;
    answered_ = true;
    auto picked = std::move(picked_);
    Close();
    if (picked) picked(identity);
}

void AccountChooser::Cancel() {
    if (answered_) return;
    answered_ = true;
    auto cancelled = std::move(cancelled_);
    Close();
    if (cancelled) cancelled();
}

void AccountChooser::Close() { app().Destroy(&object()); }

} // namespace skewer
