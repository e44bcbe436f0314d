#pragma once
#include <vector>

#include "game/GamePlayManager.hpp"
#include "platform/Instance.hpp"
#include "platform/Object.hpp"
#include "platform/Ui.hpp"

namespace skewer {

// Answers the game's requests for a points advertisement until the ads controller takes over: a
// full-screen placeholder advertisement for about a second of game time, then the callback with 0
// points. One lives for the whole app (it subscribes when created and never unsubscribes).
class PlaceholderAd : public Component {
public:
    static Instance<PlaceholderAd> instance;
    static constexpr float SHOW_SECONDS = 1.0f;

    Ref<Object> view;  // the full-screen advertisement, hidden between requests
    Ref<UiImage> progress;  // a bar across its parent, as long as the part of the showing time gone by

    void Show(GamePlayManager::PointsCallback callback);
    bool isShowing() const { return showing_; }
    int shown() const { return shown_; }

protected:
    void OnCreate() override;
    void Update() override;

private:
    Task Run(GamePlayManager::PointsCallback callback);
    void SetProgress(float part);
    bool showing_ = false;
    double startedAt_ = 0;
    int shown_ = 0;
};

} // namespace skewer
