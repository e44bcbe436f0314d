/*
 * Holds actions back while the preference store reports failing saves, and lets them go in order
 * once a save is kept again. One shared state carries the queue, the failure kinds already
 * announced and the repeating retry. The store calls Heard on success and failure; WhenSaved
 * queues an action and starts the retry, and ReleaseSoon stops it and sends the queue through
 * WhenSaved once more.
 */
#include "storage/SaveGate.hpp"

#include <set>
#include <utility>
#include <vector>

#include "engine/App.hpp"
#include "types/Log.hpp"
#include "types/Statics.hpp"

namespace skewer {

namespace {

struct GateState {
    std::vector<std::function<void()>> waiting;
    std::set<Prefs::SaveFailure::Kind> told;  // kinds the player heard of since saves last worked
    Event<const Prefs::SaveFailure&> onFailure;
    App* retryApp = nullptr;  // the app whose repeating call tries the failed save again
    CallHandle retry;
};

void Heard(const Prefs::SaveFailure* failure);

GateState& State() {
    static GateState state;
    static const bool registered = [] {
        Statics::Register([] {
            GateState& s = State();
            s.waiting.clear();
            s.told.clear();
            s.onFailure.Reset();
            s.retryApp = nullptr;
            s.retry = {};
            Prefs::SetSaveListener(Heard);
        });
        Prefs::SetSaveListener(Heard);
        return true;
    }();
    (void)registered;
    return state;
}

void StopRetrying() {
    GateState& state = State();
    // The stored pointer is used only when it equals the current app; a handle that belongs to an
    // earlier app is simply forgotten.
    if (state.retryApp && state.retryApp == App::current()) state.retryApp->CancelInvoke(state.retry);
    state.retryApp = nullptr;
    state.retry = {};
}

// The waiting actions go in the next frame, not inside the write that was kept: that write
// belongs to code in the middle of its own work.
void ReleaseSoon() {
    GateState& state = State();
    StopRetrying();
    if (state.waiting.empty()) return;
    App* app = App::current();
    if (!app) return;
    app->Invoke(
        nullptr,
        [] {
            GateState& s = State();
            // Heard and the retry can each schedule a release for the same batch; the later one
            // finds nothing left.
            if (s.waiting.empty()) return;
            // The queue must be emptied before the actions run, because WhenSaved runs an action
            // at once only when nothing waits. If the first of three actions makes saves fail
            // again, the second and third queue up again in their old order.
            std::vector<std::function<void()>> ready = std::move(s.waiting);
            s.waiting.clear();
            Log::Info("saves are kept again: " + std::to_string(ready.size()) + " waiting award(s) or request(s) go");
            for (auto& action : ready) SaveGate::WhenSaved(std::move(action));
        },
        0, -1);
}

void Heard(const Prefs::SaveFailure* failure) {
    GateState& state = State();
    if (!failure) {
        state.told.clear();
        ReleaseSoon();
        return;
    }
    // insert reports true only for a kind not yet in the set, so a repeated failure stays silent
    // until a kept save clears `told`.
    if (state.told.insert(failure->kind).second) {
        Log::Error("saves fail: " + failure->file + ": " + failure->reason);
        state.onFailure.Invoke(*failure);
    }
}

void RetryWhileWaiting() {
    GateState& state = State();
    App* app = App::current();
    if (!app || (state.retryApp == app && state.retry)) return;
    state.retryApp = app;
    state.retry = app->Invoke(nullptr, [] {
        if (Prefs::RetryFailedSave()) ReleaseSoon();
    }, SaveGate::RETRY_SECONDS,
                              SaveGate::RETRY_SECONDS);
}

} // namespace

void SaveGate::WhenSaved(std::function<void()> action) {
    GateState& state = State();
    // Nothing overtakes what already waits.
    if (state.waiting.empty() && Prefs::RetryFailedSave()) {
        action();
        return;
    }
    state.waiting.push_back(std::move(action));
    Log::Info("an award or request waits until saves are kept again");
    RetryWhileWaiting();
}

std::size_t SaveGate::Waiting() { return State().waiting.size(); }

Event<const Prefs::SaveFailure&>& SaveGate::OnFailure() { return State().onFailure; }

} // namespace skewer
