/*
 * Shows banners, interstitials and rewarded videos through the mediation layer and turns a
 * finished advertisement into registered points or an answer of 0. Build creates the single
 * controller, OnCreate subscribes it to the settings, gameplay and shop events, and the layer is
 * started once when settings are present. A rewarded request falls back step by step: video, then
 * interstitial, then, if points were asked for, the flat minimum reward. The energy check comes
 * before each route that pays points. Layer callbacks may repeat, so both the close report and the
 * caller's answer are limited to one.
 */
#include "ads/AdsController.hpp"

#include <memory>
#include <string>
#include <utility>

#include "ads/PointsAward.hpp"
#include "economy/AccountManager.hpp"
#include "economy/AdsRewardManager.hpp"
#include "economy/ECPMManager.hpp"
#include "economy/SettingsInForce.hpp"
#include "game/GamePlayManager.hpp"
#include "game/KnifeShop.hpp"
#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"
#include "types/Log.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "settings/GameSettings.hpp"
#include "shell/PopupManager.hpp"

namespace skewer {

Instance<AdsController> AdsController::instance;

namespace {

// A request's callback, called at most once: a layer that reports one close twice, or a
// registration answered after the request was already answered, reaches the caller once only.
class OnceCallback {
public:
    // An empty callback is accepted, as the debug buttons pass none; calling the wrapper then does
    // nothing.
    explicit OnceCallback(AdsController::PointsCallback callback)
        : callback_(std::make_shared<AdsController::PointsCallback>(std::move(callback))) {}
    void operator()(int points) const {
        if (!*callback_) return;
        // Moved out and cleared before the call, so a callback that leads back into this wrapper
        // finds it already empty.
        AdsController::PointsCallback call = std::move(*callback_);
        *callback_ = nullptr;
        call(points);
    }

private:
    // Shared by all copies of the wrapper: the lambdas capture it by value, and a call through one
    // copy uses it up for the others.
    std::shared_ptr<AdsController::PointsCallback> callback_;
};

// Guards a layer callback so that only its first report is acted on.
std::shared_ptr<bool> FirstReport() { return std::make_shared<bool>(false); }
// Needed besides OnceCallback, which limits only the answer to the caller. Without this check a
// repeated close would register the points a second time.
bool TakeFirst(const std::shared_ptr<bool>& reported) {
    if (*reported) {
        Log::Info("the advertisement reported its close again; the repeat is ignored");
        return false;
    }
    *reported = true;
    return true;
}

PopupManager* LivePopup() { return PopupManager::instance; }

// Registers `points` and answers `onCompleted` with them when accepted, else 0.
void RegisterAndAnswer(int points, const std::string& network, const Decimal& eCPM, const OnceCallback& onCompleted) {
    // The caller hears the amount only after the registration is decided: 40 points give 40 when
    // accepted and 0 when refused.
    PointsAward::registerPoints(points, network, eCPM, false,
                                [points, onCompleted](bool accepted) { onCompleted(accepted ? points : 0); });
}

// May return null, after logging it; callers have to check before using the layer.
AdsService* Layer() {
    AdsService* layer = Ads::Service();
    if (!layer) Log::Error("no advertising mediation layer is set; no advertisement can be shown");
    return layer;
}

} // namespace

AdsController* AdsController::Build(App& app) {
    // A controller whose object is already marked for destruction does not count as live, so a new
    // one is built in its place.
    if (AdsController* live = instance; live && !live->object().destroyRequested()) return live;
    App::BuildScope scope(app);
    Canvas* canvas = Ui::CreateCanvas(app, "AdsController", {1080, 1920}, 0.5f, 150);
    auto* controller = canvas->object().AddComponent<AdsController>();
    // The test buttons of development builds: a row along the top edge.
    UiRect* row = Ui::CreateElement(canvas, "DebugButtons", {1080, 90});
    row->Place({0.5f, 1}, {0, -10}, {1080, 90});
    struct Entry {
        const char* name;
        const char* label;
        void (*press)(AdsController&);
    };
    const Entry entries[] = {
        {"BannerButton", "Banner", [](AdsController& c) { c.ShowBanner(true); }},
        {"HideBannerButton", "No banner", [](AdsController& c) { c.ShowBanner(false); }},
        {"InterstitialButton", "Interstitial", [](AdsController& c) { c.ShowInterstitial(); }},
        {"InterstitialPointsButton", "Inter. pts", [](AdsController& c) { c.ShowInterstitialForPoints(); }},
        {"RewardedPointsButton", "Video pts", [](AdsController& c) { c.ShowRewardedVideoForPoints(); }},
    };
    // Five buttons, 200 wide and 215 apart, centred at -430, -215, 0, 215 and 430. They span -530
    // to 530 and so fit the 1080-wide row; a sixth at 645 would not.
    float x = -430;
    for (const Entry& e : entries) {
        // The button holds a reference that is checked at each press, not a raw pointer, so a
        // press after the controller is gone does nothing.
        Button* b = Ui::CreateButton(row, e.name, e.label, {200, 80}, Color::Hex(0x444A5A),
                                     [self = Ref<AdsController>(controller), press = e.press] {
                                         if (AdsController* c = self.get()) press(*c);
                                     });
        UiRect::Of(&b->object())->SetPosition({x, 0});
        x += 215;
    }
    controller->debugButtons = &row->object();
    // Hidden until Start, where SetupForDebug shows it in development builds.
    row->object().SetActive(false);
    return controller;
}

void AdsController::OnCreate() {
    // Returning before the subscriptions matters: a second subscribed controller would answer
    // every event again and show two advertisements for one request.
    if (AdsController* existing = instance; existing && existing != this) {
        // Only the copy goes: the object may carry other services.
        app().Destroy(this);
        return;
    }
    instance = this;
    app().KeepAcrossLoads(&object());
    if (AdsService* layer = Layer()) {
        if (!layer->UserConsentWasSet()) layer->SetUserConsent(true);
        layer->RemoveAds(false);
        // Only AppLovin's rewarded videos report what they earned; the measured eCPM prices the
        // next ones.
        Subscribe(layer->AppLovinRewardedRevenuePaid,
                  [](double revenue) { ECPMManager::OnRewardedAdRevenuePaidEvent(revenue); });
    }
    Subscribe(GameSettings::OnInitializationCompleted, [this] { InitializeAds(); });
    Subscribe(GamePlayManager::OnShowPointsAd, [this](const GamePlayManager::PointsCallback& callback) {
        ShowRewardedVideo(true, callback);
    });
    // The shop's free apples: an advertisement that pays no points.
    Subscribe(RewardedVideoButton::OnShowShopAd, [this](const RewardedVideoButton::AppleCallback& callback) {
        ShowRewardedVideo(false, callback);
    });
}

void AdsController::Start() {
    SetupForDebug();
    // Settings announced before this controller existed (the built-in ones at launch) start the
    // layer at once; otherwise the first announcement does.
    if (GameSettings::Instance) InitializeAds();
}

void AdsController::SetupForDebug() {
    if (Object* d = debugButtons.get()) d->SetActive(BrimoGamesConstants::isDevelopment);
}

void AdsController::InitializeAds() {
    // Once per controller: the layer adopts the network order of its start, and a later list
    // takes effect at the next start of the game.
    if (initializeRequested_) return;
    AdsService* layer = Layer();
    if (!layer) return;
    // Set only once a layer has been found, so a call that came too early does not use up the
    // single start and the next settings announcement tries again.
    initializeRequested_ = true;
    layer->Initialize([self = Ref<AdsController>(this)] {
        if (AdsController* c = self.get()) c->finishInitialization();
    });
}

// The network order is sent only after the layer has reported its initialisation.
void AdsController::finishInitialization() { translateMediationAndUpdateSettings(); }

AdTypeSettings AdsController::GetAdTypeSettings(SupportedAdTypes adType, int orderInt) {
    return AdTypeSettings{adType, orderInt, 0};
}

void AdsController::translateMediationAndUpdateSettings() {
    const std::optional<std::vector<int>>& list = SettingsInForce().Mediation;
    // A missing or empty list, or one without a single code from 0 to 9, leaves the layer's own
    // settings untouched.
    if (!list || list->empty()) return;
    bool anyValid = false;
    for (int code : *list) anyValid = anyValid || (code >= 0 && code <= 9);
    if (!anyValid) return;
    AdOrder order;
    order.bannerMediation = SupportedMediation::OrderMediation;
    order.interstitialMediation = SupportedMediation::OrderMediation;
    order.rewardedMediation = SupportedMediation::OrderMediation;
    // The place in the list becomes the rank, counted from 1 and equal for the three kinds of
    // advertisement. A list of 3, 0, 7 gives network 3 rank 1, network 0 rank 2 and network 7 rank
    // 3.
    int position = 1;
    for (int code : *list) {
        MediationSettings m;
        m.advertiser = code;
        m.bannerSettings = GetAdTypeSettings(SupportedAdTypes::Banner, position);
        m.interstitialSettings = GetAdTypeSettings(SupportedAdTypes::Interstitial, position);
        m.rewardedSettings = GetAdTypeSettings(SupportedAdTypes::Rewarded, position);
        order.advertisers.push_back(m);
        ++position;
    }
    if (AdsService* layer = Layer()) layer->UpdateSettings(order);
}

void AdsController::ShowBanner(bool show) { ShowBanner(show, BannerPosition::BOTTOM); }

void AdsController::ShowBanner(bool show, BannerPosition pos) {
    AdsService* layer = Layer();
    if (!layer) return;
    if (show) layer->ShowBanner(pos, BannerType::Banner);
    else layer->HideBanner();
}

// Only informs the player; the calling method still has to answer its own request with 0. Without
// a popup manager nothing is shown.
void AdsController::ShowNoEnergyPopup() {
    if (PopupManager* popup = LivePopup())
        popup->ShowPopup(PopupType::Info, "No energy..",
                         "To earn points you must wait until your energy is refilled. Meanwhile, you can try one of "
                         "our other games.",
                         nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::SAD);
}

// With `reward` false the advertisement is simply shown, with no energy check and no points. With
// it true, `isForPoints` chooses between registering points and answering 0.
void AdsController::ShowInterstitial(bool reward, bool isForPoints, PointsCallback onCompletedIn) {
    const OnceCallback onCompleted(std::move(onCompletedIn));
    AdsService* layer = Layer();
    if (!layer) {
        onCompleted(0);
        return;
    }
    // The closing callback keeps this request's values; the first report alone counts.
    auto closed = [reward, isForPoints, onCompleted, reported = FirstReport()](const std::string& network) {
        if (!TakeFirst(reported) || !reward) return;
        if (isForPoints) {
            // The amount is worked out at the close, since it depends on the network that reports
            // there. Points and eCPM come from the same record, so the registration receives a
            // matching pair.
            const RewardData r = AdsRewardManager::getPointsForInterstitial(network);
            RegisterAndAnswer(r.points, network, r.eCPM, onCompleted);
        } else {
            // The answer counts points and is no sign of failure: a request that pays none gets 0
            // after the close and also when nothing could be shown.
            onCompleted(0);
        }
    };
    if (!reward) {
        layer->ShowInterstitial(closed);
        return;
    }
    if (layer->IsInterstitialAvailable()) {
        // Checked before showing, so the player does not sit through an advertisement that could
        // earn nothing.
        if (isForPoints && !AccountManager::HasEnergy()) {
            ShowNoEnergyPopup();
            onCompleted(0);
            return;
        }
        layer->ShowInterstitial(closed);
        return;
    }
    if (!isForPoints) {
        onCompleted(0);
        return;
    }
    // The flat minimum costs energy in the same sense as a shown advertisement: without energy it
    // is not paid either.
    if (!AccountManager::HasEnergy()) {
        ShowNoEnergyPopup();
        onCompleted(0);
        return;
    }
    // Nothing could be shown: the flat minimum is paid all the same.
    RegisterAndAnswer(SettingsInForce().MIN_REWARD, "", Decimal::Zero(), onCompleted);
}

// Since `reward` is false, the `isForPoints` value passed here has no effect.
void AdsController::ShowInterstitial() { ShowInterstitial(false, true, nullptr); }

void AdsController::ShowInterstitialForPoints() { ShowInterstitial(true, true, nullptr); }

void AdsController::ShowRewardedVideo(bool isForPoints, PointsCallback onCompletedIn) {
    AdsService* layer = Layer();
    if (!layer || !layer->IsRewardVideoAvailable()) {
        // The callback is handed on unwrapped, as ShowInterstitial wraps it itself. The energy
        // check is left to that method too, so the popup appears once at most.
        ShowInterstitial(true, isForPoints, std::move(onCompletedIn));
        return;
    }
    const OnceCallback onCompleted(std::move(onCompletedIn));
    if (isForPoints && !AccountManager::HasEnergy()) {
        ShowNoEnergyPopup();
        onCompleted(0);
        return;
    }
    // Captures the request's own values and not the controller, so a close can still be handled
    // after the controller is gone.
    layer->ShowRewardedVideo(
        [isForPoints, onCompleted, reported = FirstReport()](bool completed, const std::string& network) {
            if (!TakeFirst(reported)) return;
            if (!completed) {
                if (PopupManager* popup = LivePopup())
                    popup->ShowPopup(PopupType::Info, "Skipped..",
                                     "In order to receive your reward, you must not skip the ad.", nullptr, nullptr,
                                     nullptr, nullptr, nullptr, IconStyle::SAD);
                return;
            }
            if (isForPoints) {
                const RewardData r = AdsRewardManager::getPointsForRewarded(network);
                RegisterAndAnswer(r.points, network, r.eCPM, onCompleted);
            } else {
                onCompleted(0);
            }
        });
}

// Points are registered as usual; there is just no caller to be told the amount.
void AdsController::ShowRewardedVideoForPoints() { ShowRewardedVideo(true, nullptr); }

} // namespace skewer
