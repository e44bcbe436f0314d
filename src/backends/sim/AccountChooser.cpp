/*
 * Builds a modal card of account buttons, an e-mail field and a cancel button, and hands the
 * answer back through callbacks. Show creates everything under one canvas object that also carries
 * the chooser component. The buttons lead to Pick or Cancel, and the first of these to run closes
 * the chooser and then calls its callback. A later one does nothing, as both share the same
 * answered flag.
 */
#include "backends/sim/AccountChooser.hpp"

#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"
#include "look/GameUi.hpp"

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

// The list is built on the first call and lives to the end of the program, so the reference may be
// kept.
const std::vector<SimIdentity>& AccountChooser::DefaultIdentities() {
    static const std::vector<SimIdentity> identities{{"sam.player@example.com", "Sam Player"},
                                                      {"alex.tester@example.com", "Alex Tester"}};
    return identities;
}

AccountChooser* AccountChooser::Show(App& app, const std::string& title, const std::vector<SimIdentity>& suggestions,
                                     std::function<void(const SimIdentity&)> picked, std::function<void()> cancelled) {
    App::BuildScope scope(app);
    Canvas* canvas = GameUi::WholeScreenCanvas(app, "AccountChooser", CHOOSER_SORTING_ORDER);
    auto* chooser = canvas->object().AddComponent<AccountChooser>();
    chooser->picked_ = std::move(picked);
    chooser->cancelled_ = std::move(cancelled);

    GameUi::ModalPanel(canvas, "Dim");
    // A card that grows with the accounts it offers.
    UiImage* box = GameUi::Card(canvas, "Box", {0, 0}, {900, 900});
    auto* list = box->object().AddComponent<VerticalLayout>();
    list->spacing = 24;
    list->padding = Padding{50, 50, 60, 60};
    list->childAlignment = ChildAlignment::UpperCenter;
    list->childForceExpandWidth = false;
    list->fitContent = true;

    GameUi::Title(box, "Title", title, 60, GameUi::ACCENT, {0.5f, 0.5f}, {0, 0}, {800, 90});
    GameUi::Body(box, "Hint", "Choose an account", 38, Color::Hex(0xC9CCE0), {0.5f, 0.5f}, {0, 0}, {800, 60});
    Ref<AccountChooser> self(chooser);
    int index = 0;
    for (const SimIdentity& identity : suggestions) {
        // The identity is captured by value, so the caller's list need not outlive Show.
        Button* account = GameUi::MakeButton(box, ("Account" + std::to_string(index++)).c_str(),
                                             (identity.name + "\n" + identity.email).c_str(), {0, 0}, {800, 160},
                                             GameUi::BLUE, [self, identity] {
                                                 if (self) self->Pick(identity);
                                             });
        if (Object* l = account->object().FindChild("Label"))
            if (Text* t = l->GetComponent<Text>()) t->fontSize = 40;
    }
    InputField* field = GameUi::Field(box, "Email", "Use another account (e-mail)", {800, 110}, 38);
    field->contentType = ContentType::Email;
    Ref<InputField> fieldRef(field);
    GameUi::MakeButton(box, "Continue", "CONTINUE", {0, 0}, {600, 130}, GameUi::GREEN, [self, fieldRef] {
        if (!self || !fieldRef) return;
        const std::string email = fieldRef->text();
        const auto at = email.find('@');
        // Needs text on both sides of the '@': "a@b" passes, while "@b" and "a@" leave the chooser
        // open.
        if (at == std::string::npos || at == 0 || at + 1 >= email.size()) return;  // not an address yet
        self->Pick({email, NameFor(email)});
    });
    GameUi::SecondaryButton(box, "Cancel", "CANCEL", {0, 0}, {440, 110}, [self] {
        if (self) self->Cancel();
    });
    return chooser;
}

void AccountChooser::Pick(const SimIdentity& identity) {
    if (answered_) return;
    answered_ = true;
    // Taken out of the component first, because Close gives up the object that holds it. The
    // callback runs last, after the chooser has been told to go.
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

// The component sits on the canvas object, so the dim panel and the card go with it.
void AccountChooser::Close() { app().Destroy(&object()); }

} // namespace skewer
