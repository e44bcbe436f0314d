#include "scenes/PlaceholderAd.hpp"

#include <algorithm>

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
    SetProgress(static_cast<float>((Time::timeAsDouble() - startedAt_) / SHOW_SECONDS));
}

void PlaceholderAd::SetProgress(float part) {
    UiImage* bar = progress.get();
    if (!bar) return;
    UiRect* rect = UiRect::Of(&bar->object());
    Object* track = bar->object().transform().parent();
    const float full = track ? UiRect::Of(track)->size().x : rect->size().x;
    // Never shorter than it is high, so the round ends stay round.
    const float h = rect->size().y;
    rect->SetSize({std::max(h, full * Clamp01(part)), h});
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
    SetProgress(0);
    if (Object* v = view.get()) v->SetActive(true);
    co_await Seconds(SHOW_SECONDS);
    if (Object* v = view.get()) v->SetActive(false);
    showing_ = false;
    // The callback may load another scene or raise further requests: it runs last.
    if (callback) callback(0);
}

} // namespace skewer
