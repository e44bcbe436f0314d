/*
 * Turns a save failure into an Info popup. When no popup lives, the latest failure is kept and a
 * repeating call tries again until it can be shown. The listener and that call share one state,
 * which Statics can reset.
 */
#include "shell/SaveFailureNotice.hpp"

#include <optional>
#include <string>

#include "engine/App.hpp"
#include "shell/PopupManager.hpp"
#include "storage/SaveGate.hpp"
#include "types/Log.hpp"
#include "types/Statics.hpp"

namespace skewer {

namespace {

struct NoticeState {
    std::optional<Prefs::SaveFailure> waiting;  // heard while no popup lived (between scenes)
    CallHandle look;
};

NoticeState& State() {
    static NoticeState state;
    static const bool registered = [] {
        Statics::Register([] { State() = {}; });
        return true;
    }();
    (void)registered;
    return state;
}

bool Show(const Prefs::SaveFailure& failure) {
    PopupManager* popup = PopupManager::instance;
    if (!popup) return false;
    popup->ShowPopup(PopupType::Info, "Progress is not being saved",
                     "The game cannot save to " + failure.file + ": " + failure.reason +
                         ".\nYou can play on; points and cash-outs wait until saving works again.",
                     nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::SAD);
    return true;
}

} // namespace

void SaveFailureNotice::Install() {
    SaveGate::OnFailure() += [](const Prefs::SaveFailure& failure) {
        NoticeState& state = State();
        if (Show(failure)) {
            // Drops an older failure still waiting, or the repeating call would put it over this
            // newer one.
            state.waiting.reset();
            return;
        }
        // The next screen's popup tells it.
        state.waiting = failure;
        App* app = App::current();
        // A call already running reads the waiting failure afresh each time, so it will show this
        // one and a second call is not needed.
        if (!app || state.look) return;
        state.look = app->Invoke(
            nullptr,
            [] {
                NoticeState& s = State();
                if (!s.waiting || !Show(*s.waiting)) return;
                s.waiting.reset();
                if (App* a = App::current()) a->CancelInvoke(s.look);
                // An empty handle lets the next failure that finds no popup start a new call.
                s.look = {};
            },
            LOOK_SECONDS, LOOK_SECONDS);
    };
}

} // namespace skewer
