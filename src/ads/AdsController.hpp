#pragma once
#include <functional>

#include "services/Ads.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"

namespace skewer {

class App;

// The one place where the game shows advertisements and turns them into points. It starts the
// mediation layer when the game settings are ready, hands it the server's order of networks, and
// shows banners, interstitials and rewarded videos, plain or paying points. An advertisement that
// pays points is shown only to a player with energy; when it closes, the reward calculation prices
// it from its network's eCPM and the points controller registers it.
//
// It lives for the whole run (a second copy destroys itself). The points controller and the popup
// service are rebuilt with each scene, so it looks the live ones up at each use. Every request
// keeps its own values with its callbacks: its callback runs at most once, however often the
// layer reports the close.
class AdsController : public Component {
public:
    using PointsCallback = std::function<void(int)>;

    static Instance<AdsController> instance;

    // Makes the controller on an object of its own that is kept across scene loads, with its row
    // of debug buttons; returns the live one when it exists.
    static AdsController* Build(App& app);

    // The points controller and the popup service are not kept here: each scene builds its own,
    // and the live ones are looked up at each use.
    Ref<Object> debugButtons;  // shown in development mode only

    void SetupForDebug();
    void InitializeAds();
    void finishInitialization();
    void translateMediationAndUpdateSettings();
    static AdTypeSettings GetAdTypeSettings(SupportedAdTypes adType, int orderInt);

    void ShowBanner(bool show);
    void ShowBanner(bool show, BannerPosition pos);
    void ShowInterstitial(bool reward, bool isForPoints, PointsCallback onCompleted);
    void ShowInterstitial();
    void ShowInterstitialForPoints();
    void ShowRewardedVideo(bool isForPoints, PointsCallback onCompleted);
    void ShowRewardedVideoForPoints();

    // The "No energy.." message, shared with the survey offer.
    static void ShowNoEnergyPopup();

    // Whether this controller has started the mediation layer.
    bool adsInitializeRequested() const { return initializeRequested_; }

protected:
    void OnCreate() override;
    void Start() override;

private:
    bool initializeRequested_ = false;
};

} // namespace skewer
