#include "scenes/PlaceholderAd.hpp"

#include "platform/App.hpp"
#include "platform/Time.hpp"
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
    Subscribe(GamePlayManager::OnShowPointsAd, [this](const GamePlayManager::PointsCallback& callback) { Show(callback); });
}

void PlaceholderAd::Update() {
    if (!showing_) return;
    if (UiImage* bar = progress.get())
        bar->fillAmount = Clamp01(static_cast<float>((Time::timeAsDouble() - startedAt_) / SHOW_SECONDS));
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
    startedAt_ = Time::timeAsDouble();
    if (UiImage* bar = progress.get()) bar->fillAmount = 0;
    if (Object* v = view.get()) v->SetActive(true);
    co_await Seconds(SHOW_SECONDS);
    if (Object* v = view.get()) v->SetActive(false);
    showing_ = false;
    // The callback may load another scene or raise further requests: it runs last.
    if (callback) callback(0);
}

} // namespace skewer
