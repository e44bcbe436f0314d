#include "scenes/PlaceholderAd.hpp"

#include "platform/App.hpp"
#include "platform/types/Log.hpp"

namespace skewer {

Instance<PlaceholderAd> PlaceholderAd::instance;

void PlaceholderAd::OnCreate() {
    if (instance && instance != this) {
        app().Destroy(&object());
        return;
    }
    instance = this;
    app().KeepAcrossLoads(&object());
    GamePlayManager::OnShowPointsAd += [self = Ref<PlaceholderAd>(this)](const GamePlayManager::PointsCallback& callback) {
        if (PlaceholderAd* ad = self.get()) ad->Show(callback);
    };
}

void PlaceholderAd::Show(GamePlayManager::PointsCallback callback) {
    if (showing_) {
        // One advertisement at a time; a second request while one shows gets nothing back, as a
        // skipped video would.
        Log::Info("an advertisement is already showing; the request is dropped");
        return;
    }
    StartTask(Run(std::move(callback)));
}

Task PlaceholderAd::Run(GamePlayManager::PointsCallback callback) {
    showing_ = true;
    ++shown_;
    Log::Info("showing the placeholder advertisement");
    if (Object* v = view.get()) v->SetActive(true);
    co_await Seconds(SHOW_SECONDS);
    if (Object* v = view.get()) v->SetActive(false);
    showing_ = false;
    // The callback may load another scene or raise further requests: it runs last.
    if (callback) callback(0);
}

} // namespace skewer
