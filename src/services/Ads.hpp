#pragma once
// The advertising mediation layer, as the game uses it: one layer over several advertising
// networks that keeps the player's consent, adopts an order (or a weighting) of the networks per
// advertisement type, and shows banners, interstitials and rewarded videos, naming the network
// that served each. AppLovin also reports what a shown rewarded video earned. On this platform a
// stand-in (backends/sim) takes the layer's place.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Event.hpp"
#include "types/Statics.hpp"

namespace skewer {

// The kinds of advertisement. The values are part of the interface.
enum class SupportedAdTypes {
    None = 0,
    Banner = 1,
    Interstitial = 2,
    Rewarded = 3,
};

// How the networks of one advertisement type are chosen: the lowest `Order` that has an
// advertisement first, or at random in proportion to `Weight`.
enum class SupportedMediation {
    OrderMediation = 0,
    PercentMediation = 1,
};

// The networks by code; the codes are also the numbers of the server's `Mediation` list.
enum class SupportedAdvertisers {
    Admob = 0,
    Vungle = 1,
    AdColony = 2,
    Chartboost = 3,
    EngineAds = 4,  // the engine vendor's own network
    Heyzap = 5,
    AppLovin = 6,
    Facebook = 7,
    MoPub = 8,
    IronSource = 9,
};

// The network's name as the layer reports it when one of its advertisements closes; empty for a
// code that names no network.
inline std::string_view AdvertiserName(int code) {
    switch (code) {
        case 0: return "AdMob";
        case 1: return "Vungle";
        case 2: return "AdColony";
        case 3: return "Chartboost";
        case 4: return "EngineAds";
        case 5: return "Heyzap";
        case 6: return "AppLovin";
        case 7: return "Facebook";
        case 8: return "MoPub";
        case 9: return "IronSource";
        default: return "";
    }
}

enum class BannerPosition {
    TOP = 0,
    BOTTOM = 1,
};

enum class BannerType {
    Banner = 0,  // the standard 320 x 50 strip
    SmartBanner = 1,
};

// One network's place for one advertisement type.
struct AdTypeSettings {
    SupportedAdTypes adType = SupportedAdTypes::None;
    int Order = 0;   // lower is tried first
    int Weight = 0;  // share under PercentMediation
};

// One network's places for the three types.
struct MediationSettings {
    int advertiser = 0;  // a network code; codes the layer does not know are skipped
    AdTypeSettings bannerSettings;
    AdTypeSettings interstitialSettings;
    AdTypeSettings rewardedSettings;
};

// The order of networks handed to the layer.
struct AdOrder {
    SupportedMediation bannerMediation = SupportedMediation::OrderMediation;
    SupportedMediation interstitialMediation = SupportedMediation::OrderMediation;
    SupportedMediation rewardedMediation = SupportedMediation::OrderMediation;
    std::vector<MediationSettings> advertisers;
};

class Object;

class AdsService {
public:
    using InterstitialClosed = std::function<void(const std::string& network)>;
    using RewardedClosed = std::function<void(bool completed, const std::string& network)>;

    virtual ~AdsService() = default;

    // The consent decision is kept between runs.
    virtual bool UserConsentWasSet() = 0;
    virtual void SetUserConsent(bool accept) = 0;
    // False: advertisements are allowed.
    virtual void RemoveAds(bool remove) = 0;
    // Starts the layer; `ready` runs once, on the main thread, when it can serve advertisements.
    virtual void Initialize(std::function<void()> ready) = 0;
    // Adopts the given network order for all three types.
    virtual void UpdateSettings(const AdOrder& order) = 0;
    virtual void ShowBanner(BannerPosition position, BannerType type) = 0;
    virtual void HideBanner() = 0;
    // An advertisement of that type is loaded and can be shown now.
    virtual bool IsInterstitialAvailable() = 0;
    virtual bool IsRewardVideoAvailable() = 0;
    // `closed` runs when the interstitial closes, with the name of the network that served it.
    virtual void ShowInterstitial(InterstitialClosed closed) = 0;
    // `closed` runs when the video closes: `completed` is false when the player skipped it.
    virtual void ShowRewardedVideo(RewardedClosed closed) = 0;

    // A layer that shows its advertisements inside the app's own window (the stand-in) tells a
    // player who drives the UI whether one covers the screen and which button ends it; a layer
    // with screens of its own keeps the defaults.
    virtual bool IsShowingInWindow() const { return false; }
    virtual Object* WindowCloseButton() const { return nullptr; }

    // AppLovin's report of what one shown rewarded video earned, in US dollars, raised on the main
    // thread while the video shows.
    Event<double> AppLovinRewardedRevenuePaid;
};

class Ads {
public:
    // The layer in use until the app is torn down: one for the whole app.
    static void SetService(std::shared_ptr<AdsService> service) { Slot() = std::move(service); }
    static AdsService* Service() { return Slot().get(); }

private:
    static std::shared_ptr<AdsService>& Slot() {
        static std::shared_ptr<AdsService>* slot = [] {
            static std::shared_ptr<AdsService> s;
            Statics::Register([] { s.reset(); });
            return &s;
        }();
        return *slot;
    }
};

} // namespace skewer
