/*
 * Simulates an advertising layer inside the game's own window. A request passes through
 * TakeScript, which may supply a prepared outcome, and Choose, which picks a network; Show then
 * stores the request in current_ and builds the view. A countdown component on that view, or a
 * press on its buttons, leads to Close or Skip, and both end in Finish, which clears the state
 * before it calls back. Banners take a separate path through DrawBanner and can stand beside a
 * full-screen advertisement. Initialize has to complete before a network is chosen for either.
 * Delayed work holds only weak pointers to the simulator.
 */
#include "backends/sim/AdsSim.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/App.hpp"
#include "engine/Device.hpp"
#include "engine/GameCode.hpp"
#include "engine/Random.hpp"
#include "engine/Tasks.hpp"
#include "engine/ui/Ui.hpp"
#include "look/GameUi.hpp"
#include "look/UiArt.hpp"
#include "types/Files.hpp"
#include "types/Json.hpp"
#include "types/Log.hpp"

namespace skewer {
namespace fs = std::filesystem;

namespace {

constexpr int CANVAS_ORDER = 200;  // in front of every screen and the popup
constexpr double SKIP_AFTER_SECONDS = 1.0;

// The value indexes the four-place arrays for fill, settings and mediation, so it has to stay
// below 4.
int Index(SupportedAdTypes type) { return static_cast<int>(type); }

const char* TypeName(SupportedAdTypes type) {
    switch (type) {
        case SupportedAdTypes::Banner: return "banner";
        case SupportedAdTypes::Interstitial: return "interstitial";
        case SupportedAdTypes::Rewarded: return "rewarded video";
        case SupportedAdTypes::None: break;
    }
    return "advertisement";
}

// Runs the countdown of the advertisement on screen and acts for a scripted or self-playing one.
class AdCountdown : public Component {
public:
    AdCountdown(std::weak_ptr<AdsSim> sim, double seconds, AdsSim::Outcome outcome, bool playsItself)
        : sim_(std::move(sim)), seconds_(seconds), outcome_(outcome), playsItself_(playsItself) {}
    Ref<Text> counter;
    Ref<Object> skip;
    Ref<Object> close;

protected:
    void Start() override { StartTask(Run()); }

private:
    Task Run() {
        // A scripted skip shows no number: it waits one second, or the whole length if that is
        // shorter.
        if (outcome_ == AdsSim::Outcome::Skipped) {
            co_await RealSeconds(std::min(SKIP_AFTER_SECONDS, seconds_));
            if (auto sim = sim_.lock()) sim->Skip();
            co_return;
        }
        double left = seconds_;
        while (left > 1e-9) {
            // Rounds up, so 2.5 seconds show 3, 2, 1 and the last step waits only 0.5. The tiny
            // amount taken off keeps a rounding leftover such as 3.0000000001 from showing as 4.
            if (Text* t = counter.get()) t->SetText(std::to_string(static_cast<int>(std::ceil(left - 1e-9))));
            const double step = std::min(1.0, left);
            co_await RealSeconds(step);
            left -= step;
        }
        if (Text* t = counter.get()) t->SetText("");
        if (Object* s = skip.get()) s->SetActive(false);
        if (Object* c = close.get()) c->SetActive(true);
        // A watched advertisement waits here for the player's press unless it plays itself; the
        // other outcomes close on their own. Finish destroys the view this component sits on, so
        // nothing follows the call.
        if (playsItself_ || outcome_ != AdsSim::Outcome::Watched)
            if (auto sim = sim_.lock()) sim->Close();
    }

    std::weak_ptr<AdsSim> sim_;
    double seconds_;
    AdsSim::Outcome outcome_;
    bool playsItself_;
};

// Parameters are taken by value, since the coroutine outlives the call that started it. The
// simulator is checked after the wait, when it may be gone.
Task ReadyLater(std::weak_ptr<AdsSim> weak, std::function<void()> ready, double seconds) {
    co_await RealSeconds(seconds);
    if (weak.expired()) co_return;
    ready();
}

// Waits a frame so that the callback does not run inside the Show call that caused it.
Task ReportLater(std::weak_ptr<AdsSim> weak, std::function<void()> report) {
    co_await NextFrame();
    if (weak.expired()) co_return;
    report();
}

} // namespace

AdsSim::AdsSim(std::vector<int> networks, std::string consentFile) : consentFile_(std::move(consentFile)) {
    if (consentFile_.empty()) consentFile_ = (fs::path(Device::DataFolder()) / "ads_consent.json").string();
    int order = 1;
    for (int code : networks) {
        // Unnamed and repeated codes use up no place in the order: from {0, 0, 6}, with both
        // named, 0 gets 1 and 6 gets 2.
        if (AdvertiserName(code).empty() || Find(code)) continue;
        Network n;
        n.code = code;
        for (int t = 0; t < 4; ++t) n.settings[t] = {static_cast<SupportedAdTypes>(t), order, 1};
        networks_.push_back(n);
        ++order;
    }
    // Read only as a small regular file: a pipe or a device in its place must not hang the game.
    const Files::ReadResult read =
        consentFile_ == IN_MEMORY ? Files::ReadResult{} : Files::ReadBounded(consentFile_, 64 * 1024);
    if (consentFile_ != IN_MEMORY && !read.ok() && !read.missing())
        Log::Error("the advertising consent cannot be read: " + read.error);
    if (read.ok()) {
        const std::optional<Json> j = ParseJsonValue(read.content);
        // Anything but an object with a boolean "consent" leaves the decision unset, so
        // UserConsentWasSet answers false.
        if (j && j->is_object() && j->contains("consent") && (*j)["consent"].is_boolean())
            consent_ = (*j)["consent"].get<bool>();
    }
}

bool AdsSim::UserConsentWasSet() { return consent_.has_value(); }

void AdsSim::SetUserConsent(bool accept) {
    consent_ = accept;
    StoreConsent();
}

// Needs a decision in consent_, as it is read without a check; SetUserConsent sets it first. A
// failed write is only logged, and the decision still holds in memory.
void AdsSim::StoreConsent() const {
    if (consentFile_ == IN_MEMORY) return;
    std::error_code ec;
    fs::create_directories(fs::path(consentFile_).parent_path(), ec);
    Json j = Json::object();
    j["consent"] = *consent_;
    std::string error;
    if (!Files::WriteReplacing(consentFile_, DumpJson(j), error))
        Log::Error("the advertising consent could not be kept: " + error);
}

void AdsSim::RemoveAds(bool remove) {
    removed_ = remove;
    // An advertisement already on screen runs on; only the banner goes at once. Passing false does
    // not bring the banner back.
    if (remove) HideBanner();
}

void AdsSim::Initialize(std::function<void()> ready) {
    ++initializeCalls_;
    App* app = App::current();
    if (!app) return;
    std::weak_ptr<AdsSim> weak = weak_from_this();
    app->StartTask(ReadyLater(weak, [weak, ready = std::move(ready)] {
        // Set before the callback runs, so that the callback can already ask for an advertisement.
        if (auto self = weak.lock()) self->initialized_ = true;
        Log::Info("the advertising mediation layer is ready");
        if (ready) CallGameCode(nullptr, "an advertisement callback", ready);
    }, initializeSeconds));
}

void AdsSim::UpdateSettings(const AdOrder& order) {
    ++updateSettingsCalls_;
    lastOrder_ = order;
    mediation_[Index(SupportedAdTypes::Banner)] = order.bannerMediation;
    mediation_[Index(SupportedAdTypes::Interstitial)] = order.interstitialMediation;
    mediation_[Index(SupportedAdTypes::Rewarded)] = order.rewardedMediation;
    // Networks the new order does not name go behind every named one, in their old order, and get
    // no share of a weighting.
    for (Network& n : networks_)
        for (auto& s : n.settings) {
            // Built-in orders 1 and 2 become 1000001 and 1000002, behind a named network with
            // order 1. This has to run before the loop below, which overwrites the named ones.
            s.Order = s.Order + 1000000;
            s.Weight = 0;
        }
    for (const MediationSettings& m : order.advertisers) {
        Network* n = Find(m.advertiser);
        if (!n) continue;  // a network this layer does not carry
        n->settings[Index(SupportedAdTypes::Banner)] = m.bannerSettings;
        n->settings[Index(SupportedAdTypes::Interstitial)] = m.interstitialSettings;
        n->settings[Index(SupportedAdTypes::Rewarded)] = m.rewardedSettings;
    }
}

// The pointer stays valid, as networks_ grows only in the constructor.
AdsSim::Network* AdsSim::Find(int code) {
    for (Network& n : networks_)
        if (n.code == code) return &n;
    return nullptr;
}

std::vector<int> AdsSim::OrderFor(SupportedAdTypes type) const {
    std::vector<const Network*> sorted;
    for (const Network& n : networks_) sorted.push_back(&n);
    // Stable, so networks with equal orders keep the order they were given in at construction.
    std::stable_sort(sorted.begin(), sorted.end(), [type](const Network* a, const Network* b) {
        return a->settings[Index(type)].Order < b->settings[Index(type)].Order;
    });
    std::vector<int> codes;
    for (const Network* n : sorted) codes.push_back(n->code);
    return codes;
}

const AdsSim::Network* AdsSim::Choose(SupportedAdTypes type, int scriptedNetwork) {
    if (scriptedNetwork >= 0) {
        const Network* n = Find(scriptedNetwork);
        // A scripted network has no fallback: unknown or unfilled, it gives no advertisement.
        return n && n->fill[Index(type)] ? n : nullptr;
    }
    std::vector<const Network*> filled;
    for (int code : OrderFor(type)) {
        const Network* n = Find(code);
        if (n->fill[Index(type)]) filled.push_back(n);
    }
    if (filled.empty()) return nullptr;
    if (mediation_[Index(type)] == SupportedMediation::PercentMediation) {
        long long total = 0;
        // Negative weights count as 0; if the total is 0, the first filled network in order is
        // used.
        for (const Network* n : filled) total += std::max(0, n->settings[Index(type)].Weight);
        if (total > 0) {
            // Walks the weights until the pick falls below zero. With weights 50, 30 and 20, a
            // pick of 60 leaves 10 after the first and -20 after the second, which is chosen. The
            // cap keeps the bound within an int.
            long long pick = Random::Range(0, static_cast<int>(std::min<long long>(total, 1 << 30)));
            for (const Network* n : filled) {
                pick -= std::max(0, n->settings[Index(type)].Weight);
                if (pick < 0) return n;
            }
        }
    }
    return filled.front();
}

// Looks only at the front of the script, so an entry for another type waits there and holds back
// those behind it. Availability queries take only NotFilled entries, and Show takes only the
// others.
std::optional<AdsSim::Scripted> AdsSim::TakeScript(SupportedAdTypes type, bool notFilledOnly) {
    if (script_.empty()) return std::nullopt;
    const Scripted& next = script_.front();
    if (next.type != SupportedAdTypes::None && next.type != type) return std::nullopt;
    if (notFilledOnly != (next.outcome == Outcome::NotFilled)) return std::nullopt;
    // Copied before pop_front, which ends the life of what next refers to.
    Scripted s = next;
    script_.pop_front();
    return s;
}

bool AdsSim::Available(SupportedAdTypes type) {
    // Tested first, so a query made before the layer is ready, or during an advertisement, uses up
    // no script entry.
    if (!initialized_ || removed_ || showing_) return false;
    if (TakeScript(type, true)) return false;
    // Peeks at the network without taking the entry, which is left for Show, so the query and the
    // showing ask for the same network.
    const int scripted = !script_.empty() && (script_.front().type == SupportedAdTypes::None || script_.front().type == type)
                             ? script_.front().network
                             : -1;
    return Choose(type, scripted) != nullptr;
}

bool AdsSim::IsInterstitialAvailable() { return Available(SupportedAdTypes::Interstitial); }
bool AdsSim::IsRewardVideoAvailable() { return Available(SupportedAdTypes::Rewarded); }

void AdsSim::ShowInterstitial(InterstitialClosed closed) { Show(SupportedAdTypes::Interstitial, std::move(closed), {}); }
void AdsSim::ShowRewardedVideo(RewardedClosed closed) { Show(SupportedAdTypes::Rewarded, {}, std::move(closed)); }

void AdsSim::Show(SupportedAdTypes type, InterstitialClosed interstitialClosed, RewardedClosed rewardedClosed) {
    std::weak_ptr<AdsSim> weak = weak_from_this();
    App* app = App::current();
    // The entry is used up even when nothing can be shown, for instance before initialization.
    std::optional<Scripted> script = TakeScript(type, false);
    const Network* network = nullptr;
    if (initialized_ && !removed_ && !showing_) network = Choose(type, script ? script->network : -1);
    if (!network || (script && script->outcome == Outcome::FailsToShow) || !app) {
        // Nothing to show: the layer reports the close at once, unpaid and unnamed.
        Log::Info(std::string("the ") + TypeName(type) + " could not be shown");
        shown_.push_back({type, "", Outcome::FailsToShow});
        if (!app) return;
        app->StartTask(ReportLater(weak, [interstitialClosed, rewardedClosed] {
            if (interstitialClosed) CallGameCode(nullptr, "an advertisement callback", [&] { interstitialClosed(""); });
            if (rewardedClosed) CallGameCode(nullptr, "an advertisement callback", [&] { rewardedClosed(false, ""); });
        }));
        return;
    }
    current_ = {type, std::string(AdvertiserName(network->code)), script ? script->outcome : Outcome::Watched,
                std::move(interstitialClosed), std::move(rewardedClosed)};
    showing_ = true;
    Log::Info(std::string("showing a ") + TypeName(type) + " of " + current_.network);
    BuildView(current_, type == SupportedAdTypes::Rewarded ? rewardedSeconds : interstitialSeconds);
    // Reported once the view stands, not at the close, so a skipped video has reported its revenue
    // too. A scripted amount goes before the default.
    if (type == SupportedAdTypes::Rewarded && network->code == static_cast<int>(SupportedAdvertisers::AppLovin))
        CallGameCode(nullptr, "an advertisement revenue report", [&] {
            AppLovinRewardedRevenuePaid.Invoke(script && script->revenue ? *script->revenue : appLovinRewardedRevenue);
        });
}

void AdsSim::BuildView(const Request& request, double seconds) {
    App& app = *App::current();
    App::BuildScope scope(app);
    Canvas* canvas = GameUi::WholeScreenCanvas(app, "SimulatedAdvertisement", CANVAS_ORDER);
    // A scene load must not take the advertisement away before it has reported its close.
    app.KeepAcrossLoads(&canvas->object());
    UiImage* panel = Ui::CreatePanel(canvas, "AdPanel", Color::Hex(0x141829));
    Object* stage = &panel->object();
    const bool rewarded = request.type == SupportedAdTypes::Rewarded;
    GameUi::Body(stage, "Tag", rewarded ? "REWARDED VIDEO" : "ADVERTISEMENT", 44, Color::Hex(0x8A90B0), {0.5f, 1},
                 {0, -140}, {1000, 80}, true);
    UiImage* card = GameUi::Card(stage, "Screen", {0, 120}, {960, 620});
    GameUi::Title(card, "Network", request.network, 110, GameUi::ACCENT, {0.5f, 0.5f}, {0, 120}, {880, 160});
    GameUi::Body(card, "Body", "A simulated advertisement", 44, Color::Hex(0xE4E6F2), {0.5f, 0.5f}, {0, -40}, {880, 80});
    UiImage* mark = Ui::CreateImage(card, "VideoMark", UiArt::VideoMark(), {120, 120}, Color::Hex(0xFFFFFF, 0.8f));
    mark->raycastTarget = false;
    UiRect::Of(&mark->object())->SetPosition({0, -180});
    Text* counter = GameUi::Title(stage, "Countdown", "", 160, Color::White(), {0.5f, 0.5f}, {0, -420}, {600, 200});
    std::weak_ptr<AdsSim> weak = weak_from_this();
    Button* skip = GameUi::SecondaryButton(stage, "SkipButton", "SKIP", {0, 0}, {260, 100}, [weak] {
        if (auto sim = weak.lock()) sim->Skip();
    });
    UiRect::Of(&skip->object())->Place({1, 1}, {-40, -40}, {260, 100});
    Button* close = GameUi::MakeButton(stage, "CloseButton", "CLOSE", {0, 0}, {260, 100}, GameUi::GREEN, [weak] {
        if (auto sim = weak.lock()) sim->Close();
    });
    UiRect::Of(&close->object())->Place({1, 1}, {-40, -40}, {260, 100});
    // Hidden until the countdown ends, as it lies exactly where the skip button is.
    close->object().SetActive(false);
    auto* countdown = canvas->object().AddComponent<AdCountdown>(weak, seconds, request.outcome, playsItself);
    countdown->counter = counter;
    countdown->skip = &skip->object();
    countdown->close = &close->object();
    view_ = &canvas->object();
    skipButton_ = &skip->object();
    closeButton_ = &close->object();
}

void AdsSim::Close() { Finish(true); }
void AdsSim::Skip() { Finish(false); }

void AdsSim::Finish(bool completed) {
    // A second press, or a countdown that ends after a press, finds nothing to finish.
    if (!showing_) return;
    showing_ = false;
    // Moved out first: a callback may start another advertisement, which fills current_ again.
    Request done = std::move(current_);
    current_ = {};
    if (Object* v = view_.get()) v->app().Destroy(v);
    view_ = nullptr;
    skipButton_ = nullptr;
    closeButton_ = nullptr;
    // Skip wins over the script, so a NeverCloses video that is skipped still reports. A scripted
    // skip that is closed instead counts as Watched.
    const Outcome outcome = !completed ? Outcome::Skipped : done.outcome == Outcome::Skipped ? Outcome::Watched : done.outcome;
    shown_.push_back({done.type, done.network, outcome});
    Log::Info(std::string("the ") + TypeName(done.type) + " of " + done.network + (completed ? " closed" : " was skipped"));
    if (outcome == Outcome::NeverCloses) return;
    const int reports = outcome == Outcome::ClosesTwice ? 2 : 1;
    // The callbacks may load a scene or ask for the next advertisement: they run last.
    for (int i = 0; i < reports; ++i) {
        if (done.interstitialClosed) CallGameCode(nullptr, "an advertisement callback", [&] { done.interstitialClosed(done.network); });
        if (done.rewardedClosed)
            CallGameCode(nullptr, "an advertisement callback", [&] { done.rewardedClosed(completed, done.network); });
    }
}

void AdsSim::SetFill(SupportedAdTypes type, bool filled) {
    for (Network& n : networks_) n.fill[Index(type)] = filled;
    // A change of fill may bring a banner into an empty slot, empty it or change its network.
    if (type == SupportedAdTypes::Banner && bannerShown_) DrawBanner();
}

void AdsSim::SetFill(int network, SupportedAdTypes type, bool filled) {
    if (Network* n = Find(network)) n->fill[Index(type)] = filled;
    if (type == SupportedAdTypes::Banner && bannerShown_) DrawBanner();
}

void AdsSim::ShowBanner(BannerPosition position, BannerType) {
    if (removed_) return;
    // Means that a banner is wanted, not that one is visible: without a filled network the slot
    // stays empty until a later redraw.
    bannerShown_ = true;
    bannerPosition_ = position;
    DrawBanner();
}

void AdsSim::HideBanner() {
    bannerShown_ = false;
    bannerNetwork_.clear();
    if (Object* b = banner_.get()) b->app().Destroy(b);
    banner_ = nullptr;
}

void AdsSim::DrawBanner() {
    // The old strip goes first, so it does not stay behind when no network is found.
    if (Object* b = banner_.get()) b->app().Destroy(b);
    banner_ = nullptr;
    const Network* network = initialized_ ? Choose(SupportedAdTypes::Banner, -1) : nullptr;
    bannerNetwork_ = network ? std::string(AdvertiserName(network->code)) : std::string();
    App* app = App::current();
    if (!network || !app) return;  // no banner to fill the slot with
    App::BuildScope scope(*app);
    // One below the full-screen order, so an advertisement covers the banner.
    Canvas* canvas = GameUi::WholeScreenCanvas(*app, "SimulatedBanner", CANVAS_ORDER - 1);
    app->KeepAcrossLoads(&canvas->object());
    const bool top = bannerPosition_ == BannerPosition::TOP;
    UiImage* strip = Ui::CreateImage(canvas, "BannerStrip", nullptr, {1080, 168}, Color::Hex(0x2A3052));
    UiRect* r = UiRect::Of(&strip->object());
    // Anchors and pivot take the same edge, y 1 for TOP and 0 otherwise, so that the strip lies
    // inside the screen with its height of 168.
    r->SetAnchors({0, top ? 1.0f : 0.0f}, {1, top ? 1.0f : 0.0f});
    r->pivot = {0.5f, top ? 1.0f : 0.0f};
    r->anchoredPosition = {0, 0};
    r->sizeDelta = {0, 168};
    UiImage* tag = Ui::CreateImage(strip, "AdTag", UiArt::Pill(), {90, 56}, GameUi::ACCENT);
    tag->raycastTarget = false;
    UiRect::Of(&tag->object())->Place({0.5f, 0.5f}, {-420, 0}, {90, 56});
    GameUi::Title(tag, "Ad", "AD", 34, GameUi::INK, {0.5f, 0.5f}, {0, 0}, {90, 56})->outline = 0;
    GameUi::Title(strip, "BannerText", "Banner · " + bannerNetwork_, 48, Color::White(), {0.5f, 0.5f}, {40, 0}, {760, 120});
    banner_ = &canvas->object();
}

} // namespace skewer
