#pragma once
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/Ads.hpp"
#include "engine/Object.hpp"

namespace skewer {

// The advertising mediation layer's stand-in. It carries several simulated networks by code, each
// with a fill switch per advertisement type, and serves every request from the first network that
// has an advertisement in the order in force (the built-in order, the order of the networks given
// at construction, until UpdateSettings brings another; codes it does not carry are skipped), or at
// random by weight under PercentMediation.
//
// An interstitial or a rewarded video covers the window: the serving network's name, a countdown,
// a Skip button while it runs and a Close button after it. Close reports the video completed, Skip
// reports it skipped (an interstitial reports its network either way). An AppLovin rewarded video
// reports its revenue when it starts. A banner is a strip in its slot with its network's name.
// The consent decision is kept in a small file. Make it with std::make_shared: what is still due
// when it is gone is dropped.
//
// Tests and the headless game script the next advertisements (watched, skipped, not filled, fails
// to show, closes twice, never closes; which network serves it; what it earns) or let them play
// themselves through to Close.
class AdsSim : public AdsService, public std::enable_shared_from_this<AdsSim> {
public:
    enum class Outcome {
        Watched,      // runs its countdown, then closes as completed
        Skipped,      // the player skips it after a second
        NotFilled,    // the availability query answers false (consumed by that query)
        FailsToShow,  // it does not appear; the layer reports a close at once, not completed, no network
        ClosesTwice,  // watched, and the close is reported twice
        NeverCloses,  // watched, and the close is never reported
    };
    struct Scripted {
        Outcome outcome = Outcome::Watched;
        SupportedAdTypes type = SupportedAdTypes::None;  // None: the next advertisement of any type
        int network = -1;                                // -1: the network the order chooses
        std::optional<double> revenue;                   // AppLovin's report; none: appLovinRewardedRevenue
    };

    // `networks`: the codes of the simulated networks, in the built-in order. `consentFile` keeps
    // the consent decision; empty: "ads_consent.json" in the player's data folder; IN_MEMORY: only
    // for the life of the stand-in.
    static inline const std::string IN_MEMORY = ":memory:";
    explicit AdsSim(std::vector<int> networks = {0, 6, 9, 2}, std::string consentFile = {});

    bool UserConsentWasSet() override;
    void SetUserConsent(bool accept) override;
    void RemoveAds(bool remove) override;
    void Initialize(std::function<void()> ready) override;
    void UpdateSettings(const AdOrder& order) override;
    void ShowBanner(BannerPosition position, BannerType type) override;
    void HideBanner() override;
    bool IsInterstitialAvailable() override;
    bool IsRewardVideoAvailable() override;
    void ShowInterstitial(InterstitialClosed closed) override;
    void ShowRewardedVideo(RewardedClosed closed) override;

    // ---- switches ----
    // Fill of one type for every network, or for one network.
    void SetFill(SupportedAdTypes type, bool filled);
    void SetFill(int network, SupportedAdTypes type, bool filled);
    double appLovinRewardedRevenue = 0.0025;  // US dollars per rewarded video: an eCPM of 2.5
    double rewardedSeconds = 5;
    double interstitialSeconds = 3;
    double initializeSeconds = 0.25;  // real time until the layer is ready
    // Unscripted advertisements run to the end and close themselves (the headless game).
    bool playsItself = false;
    void ScriptNext(Scripted next) { script_.push_back(next); }

    // ---- what the layer did ----
    bool initialized() const { return initialized_; }
    int initializeCalls() const { return initializeCalls_; }
    int updateSettingsCalls() const { return updateSettingsCalls_; }
    // The order last handed over, as given (codes this layer does not carry included).
    const std::optional<AdOrder>& lastOrder() const { return lastOrder_; }
    bool adsRemoved() const { return removed_; }
    // The network codes in the order they are tried for `type` under OrderMediation (carried
    // networks only).
    std::vector<int> OrderFor(SupportedAdTypes type) const;
    struct Shown {
        SupportedAdTypes type;
        std::string network;
        Outcome outcome;
    };
    const std::vector<Shown>& shown() const { return shown_; }
    bool isShowing() const { return showing_; }
    // The full-screen advertisement while it shows, and its two buttons.
    Object* view() const { return view_.get(); }
    Object* skipButton() const { return skipButton_.get(); }
    Object* closeButton() const { return closeButton_.get(); }
    bool IsShowingInWindow() const override { return isShowing(); }
    Object* WindowCloseButton() const override { return closeButton(); }
    // The banner strip while one shows.
    bool bannerShown() const { return bannerShown_; }
    const std::string& bannerNetwork() const { return bannerNetwork_; }
    BannerPosition bannerPosition() const { return bannerPosition_; }
    Object* bannerView() const { return banner_.get(); }

    // What the two buttons do (the autoplay player and tests press them as well).
    void Close();
    void Skip();

private:
    struct Network {
        int code = 0;
        bool fill[4] = {true, true, true, true};  // by SupportedAdTypes
        AdTypeSettings settings[4];
    };
    struct Request {
        SupportedAdTypes type = SupportedAdTypes::None;
        std::string network;
        Outcome outcome = Outcome::Watched;
        InterstitialClosed interstitialClosed;
        RewardedClosed rewardedClosed;
    };
    Network* Find(int code);
    const Network* Choose(SupportedAdTypes type, int scriptedNetwork);
    bool Available(SupportedAdTypes type);
    std::optional<Scripted> TakeScript(SupportedAdTypes type, bool notFilledOnly);
    void Show(SupportedAdTypes type, InterstitialClosed interstitialClosed, RewardedClosed rewardedClosed);
    void BuildView(const Request& request, double seconds);
    void Finish(bool completed);
    void DrawBanner();
    void StoreConsent() const;

    std::vector<Network> networks_;
    SupportedMediation mediation_[4] = {};
    std::string consentFile_;
    std::optional<bool> consent_;
    bool removed_ = false;
    bool initialized_ = false;
    int initializeCalls_ = 0;
    int updateSettingsCalls_ = 0;
    std::optional<AdOrder> lastOrder_;
    std::deque<Scripted> script_;
    std::vector<Shown> shown_;
    bool showing_ = false;
    Request current_;
    Ref<Object> view_;
    Ref<Object> skipButton_;
    Ref<Object> closeButton_;
    bool bannerShown_ = false;
    std::string bannerNetwork_;
    BannerPosition bannerPosition_ = BannerPosition::BOTTOM;
    Ref<Object> banner_;
};

} // namespace skewer
