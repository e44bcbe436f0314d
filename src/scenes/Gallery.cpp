/*
 * Brings the app to a set of named screens, each by a function that returns false and puts a
 * reason in `why` when it cannot get there. Shots builds the list once through MakeShots, and Find
 * picks an entry by name. A typical set-up loads the game or home scene, changes templates, flags
 * or saved account data, and then steps the app with Run or RunUntil until the wanted moment. The
 * steps share state through singletons such as GamePlayManager::instance and through the saved
 * data, so the order of saving, loading and running frames matters.
 */
#include "scenes/Gallery.hpp"

#include "game/Circle.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/Knife.hpp"
#include "engine/Random.hpp"
#include "scenes/Autoplay.hpp"
#include "scenes/GameArt.hpp"
#include "scenes/GameLevels.hpp"
#include "scenes/GameScene.hpp"
#include "scenes/Scenes.hpp"
#include "accounts/AuthController.hpp"
#include "economy/AccountManager.hpp"
#include "game/SettingUI.hpp"
#include "services/Ads.hpp"
#include "shell/PopupManager.hpp"
#include "shell/AppOpenPrompts.hpp"
#include "storage/EncryptedSave.hpp"
#include "engine/ui/Ui.hpp"
#include "services/SignIn.hpp"
#include "services/Surveys.hpp"
#include "types/WallClock.hpp"
#include "withdraw/WithdrawPriceQuotesCache.hpp"
#include "withdraw/WithdrawUIController.hpp"

namespace skewer::Gallery {
namespace {

// Seconds handed to app.Frame for each step. Waits in this code are counted in these steps and not
// by a clock, so Run(app, 0.5) is 30 frames however long they take to compute.
constexpr double FRAME = 1.0 / 60;

// Looked up on every call rather than kept, because loading the scene again brings a new
// controller. It can be null until LoadGame has succeeded.
GamePlayManager* Gpm() { return GamePlayManager::instance; }

// The game scene with its values in place but no frame run yet.
bool LoadGame(App& app, std::string& why) {
    // Seeded before the load, so that random choices made while loading or in later frames start
    // from the same state each time.
    Random::InitState(7);
    // A scene that loads without a controller counts as a failure too, which is why callers use
    // Gpm() unchecked after a true result.
    if (!app.LoadSceneNow(GamePlayManager::GAME_SCENE) || !Gpm()) {
        why = "the game scene did not load";
        return false;
    }
    return true;
}

// A standing wheel of `total` knives with pre-placed knives at `knives` degrees.
WheelData Standing(int total, std::vector<float> knives = {}, std::vector<float> apples = {}) {
    WheelData w;
    w.totalKnife = total;
    // The variation takes apples before knives, the reverse of this function's parameters.
    // Standing(5, {90}) gives {0, {}, {90}} and Standing(5, {}, {90}) gives {1, {90}, {}}. Braced
    // values are evaluated from left to right, so apples.empty() is read before the list is moved
    // away. With a single variation in the list there is no other to choose.
    w.RandomLevels = {LevelVariation{apples.empty() ? 0.0f : 1.0f, std::move(apples), std::move(knives)}};
    return w;
}

// A knife slides up into the hand and counts as ready when its local y is within a thousandth of
// 0, or above it. The small margin keeps rounding from holding a settled knife back. A missing
// controller, no current knife or one already thrown all give false, so this can be polled from
// the first frame on.
bool KnifeReady() {
    const Knife* k = Gpm() ? Gpm()->currentKnife.get() : nullptr;
    return k && !k->isFire && k->transform().localPosition.y > -0.001f;
}

// Waits for a knife in hand and throws it.
bool Throw(App& app, std::string& why) {
    if (!RunUntil(app, KnifeReady, 5)) {
        why = "no knife came into the hand";
        return false;
    }
    // Calls the controller directly instead of sending a tap, so no button or panel can take the
    // press. The knife is still in flight on return; callers run further frames to see it land.
    Gpm()->ThrowOnPress();
    return true;
}

// Plays with the autoplay player until the wheel holds `hits` knives, then lets the next knife
// slide in.
bool PlayHits(App& app, std::size_t hits, std::string& why) {
    // The autoplay player aims for clear spots on the turning wheel, which a throw at a fixed
    // moment could not do.
    EnableAutoplay(app, 3);
    const bool got = RunUntil(app, [hits] {
        // The wheel is fetched anew on each check, since there may be none on some frames and a
        // pointer kept from an earlier frame could be stale.
        const Circle* c = Gpm() ? Gpm()->currentCircle.get() : nullptr;
        return c && c->hitedKnife.size() >= hits;
    }, 20);
    // Removed whether or not the hits were reached, and before the extra quarter second below, so
    // that it does not throw the knife that is just sliding in.
    if (Autoplay* a = Autoplay::instance) app.Destroy(&a->object());
    if (!got) {
        why = "the autoplay player did not stick the knives";
        return false;
    }
    Run(app, 0.25);
    return true;
}

// A first throw into a knife that stands where it lands.
bool Fail(App& app, std::string& why) {
    if (!LoadGame(app, why)) return false;
    // Must come after LoadGame, which creates the controller, and before Throw, which runs the
    // first frames. The wheel then starts with a knife at 90 degrees, the spot where the thrown
    // one lands, and the very first throw fails.
    Gpm()->circleTemplates[0] = MakeWheelTemplate(Standing(5, {90}), false);
    if (!Throw(app, why)) return false;
    // Returns on the first check that sees the game over, so the set-ups that build on this one
    // measure their own delays from the moment of failure.
    if (!RunUntil(app, [] { return GameManager::isGameOver; }, 2)) {
        why = "the knife did not fail";
        return false;
    }
    return true;
}

// The advertising layer started and a video ready, as a while after launch: the continue
// then plays a video rather than paying the flat minimum.
bool AdsReady(App& app, std::string& why) {
    AdsService* ads = Ads::Service();
    if (!ads) {
        why = "no advertising layer";
        return false;
    }
    // No callback is passed; readiness is polled below instead. The polling also runs the frames
    // in which the service can get its video ready, so this takes up to five seconds of game time.
    ads->Initialize(nullptr);
    if (!RunUntil(app, [ads] { return ads->IsRewardVideoAvailable(); }, 5)) {
        why = "no video became ready";
        return false;
    }
    return true;
}

// A boss stage of `look` (or a standing one-knife boss for the defeated panel).
bool BossStage(App& app, int boss, std::string& why) {
    if (!LoadGame(app, why)) return false;
    // Set together with cLevel wherever a set-up picks its own stage. LoadGame has run no frame
    // yet, so the controller finds all three values on its first one. `boss` is an index into the
    // list of boss templates, from 0.
    Gpm()->isDebug = true;
    Gpm()->cLevel = 5;
    Gpm()->upcomingBoss = boss;
    return true;
}

// The home screen of a second launch (no how-to card, no rating prompt), settled.
bool Home(App& app, std::string& why) {
    // Saved before the scene loads, because the prompts are decided from the stored count; writing
    // it afterwards would be too late for this load.
    EncryptedSave::Save(SpecialPopupController::COUNT_KEY, 1);
    if (!app.LoadSceneNow(GamePlayManager::HOME_SCENE)) {
        why = "the home scene did not load";
        return false;
    }
    Run(app, 0.5);
    // Closed only after the half second above, so that prompts which open during the first frames
    // are caught as well.
    if (Object* howTo = app.Find("howToPopup")) howTo->SetActive(false);
    if (PopupManager* popup = PopupManager::instance; popup && popup->IsShown()) popup->Action_CLOSE();
    return true;
}

// Finds an object by its exact name, shows it and lets it settle for 0.4 seconds. The loop does
// not stop at a match, so with duplicate names the last one is opened, whereas Named returns the
// first. Objects already marked for destruction are passed over, since they can still be in the
// list.
bool Open(App& app, const char* name, std::string& why) {
    Object* o = nullptr;
    for (auto& candidate : app.objects())  // hidden ones too
        if (candidate->name == name && !candidate->destroyRequested()) o = candidate.get();
    if (!o) {
        why = std::string("no ") + name + " in the home scene";
        return false;
    }
    o->SetActive(true);
    Run(app, 0.4);
    return true;
}

// A signed-in player's account as the device keeps it.
User GalleryAccount() {
    User user;
    user.Email = "sam.player@example.com";
    user.Username = "sam_plays";
    user.provider = "email";
    user.EmailConfirmed = true;
    user.NumberOfRefferals = 3;
    return user;
}

// The home screen's popups, settings screens, account pages and the banner of the advertising
// stand-in over it (the account chooser comes with its own window test).
void AddScreenShots(std::vector<Shot>& shots) {
    struct PopupShot {
        const char* name;
        PopupType type;
        const char* title;
        const char* body;
        IconStyle icon;
    };
    // Static because the functions below keep a reference to their entry and run long after
    // AddScreenShots has returned. A plain local array would leave those references dangling.
    static const PopupShot popups[] = {
        {"popup-info", PopupType::Info, "Oops..", "The requested user does not exist. Please create an account first.",
         IconStyle::NONE},
        {"popup-question", PopupType::Question, "Confirm Sign Out?",
         "If you sign out, any unsaved game progress or points will be deleted. Make sure your points are synchronized "
         "before signing out.",
         IconStyle::CONFUSED},
        {"popup-rating", PopupType::Rating, "100 Free Points!", "", IconStyle::HAPPY},
    };
    for (const PopupShot& p : popups)
        shots.push_back({p.name, [&p](App& app, std::string& why) {
                             if (!Home(app, why)) return false;
                             PopupManager* popup = PopupManager::instance;
                             if (!popup) {
                                 why = "the home scene has no popup";
                                 return false;
                             }
                             popup->ShowPopup(p.type, p.title, p.body, nullptr, nullptr, nullptr, nullptr, nullptr, p.icon);
                             Run(app, 0.4);
                             // The result comes from the popup itself, so a popup that did not
                             // stay up for the 0.4 seconds makes the set-up fail.
                             return popup->IsShown();
                         }});
    shots.push_back({"settings", [](App& app, std::string& why) {
                         if (!Home(app, why)) return false;
                         if (SettingUI* settings = SettingUI::intance) settings->ShowUI();
                         Run(app, 0.4);
                         return true;
                     }});
    shots.push_back({"options", [](App& app, std::string& why) { return Home(app, why) && Open(app, "OptionsPanel", why); }});
    shots.push_back({"sign-in", [](App& app, std::string& why) {
                         if (!Home(app, why) || !Open(app, "accountLoginPage", why)) return false;
                         // An address longer than its field: it scrolls inside it.
                         if (AuthController* auth = AuthController::instance; auth && auth->login_email) {
                             auth->login_email->ActivateInputField();
                             auth->login_email->SetText("a.rather.long.address.for.a.field@example.com");
                         }
                         Run(app, 0.2);
                         return true;
                     }});
    shots.push_back({"account", [](App& app, std::string& why) {
                         if (!Home(app, why)) return false;
                         // Saved before Open shows the page, so that the account is already there
                         // when the page first becomes active and runs its frames.
                         AccountManager::saveLocalAccountData(GalleryAccount());
                         return Open(app, "accountPage", why);
                     }});
    shots.push_back({"account-chooser", [](App& app, std::string& why) {
                         if (!Home(app, why)) return false;
                         GoogleSignInService* google = SignIn::Google();
                         if (!google) {
                             why = "no Google sign-in";
                             return false;
                         }
                         // The answer is ignored, since only the chooser on the screen matters
                         // here and nobody picks an account in it.
                         google->SignIn([](const GoogleSignInTask&) {});
                         Run(app, 0.4);
                         // The comma expression sets the reason and then yields false, so one
                         // return covers both outcomes; `why` stays untouched when the chooser is
                         // found.
                         return app.Find("AccountChooser") != nullptr || (why = "no account chooser came", false);
                     }});
    shots.push_back({"banner", [](App& app, std::string& why) {
                         if (!Home(app, why)) return false;
                         AdsService* ads = Ads::Service();
                         if (!ads) {
                             why = "no advertising layer";
                             return false;
                         }
                         ads->Initialize([] {});
                         // Gives the advertising layer 1.5 seconds of frames to start before a
                         // banner is asked of it.
                         Run(app, 1.5);
                         ads->ShowBanner(BannerPosition::BOTTOM, BannerType::Banner);
                         Run(app, 0.3);
                         return app.Find("SimulatedBanner") != nullptr || (why = "no banner came", false);
                     }});
}

// An object of the scene by name, shown or not.
Object* Named(App& app, const std::string& name) {
    for (const auto& o : app.objects())
        if (o->name == name && !o->destroyRequested()) return o.get();
    return nullptr;
}

// Presses a button as its click would, by name; false (with the reason) when there is none.
bool Press(App& app, const std::string& name, std::string& why) {
    Object* o = Named(app, name);
    Button* b = o ? o->GetComponent<Button>() : nullptr;
    if (!b) {
        why = "there is no button " + name;
        return false;
    }
    // Runs the click handlers at once without a pointer event, so position, overlapping panels and
    // the object's active state are not checked here. No frame is run either; the caller lets the
    // result settle.
    b->onClick.Invoke();
    return true;
}

// Shows a hidden page of the scene by name.
bool ShowNamed(App& app, const std::string& name, std::string& why) {
    Object* o = Named(app, name);
    if (!o) {
        why = "there is no " + name;
        return false;
    }
    // Unlike Open, this runs no frames, so a caller can press a tab on the page before its first
    // frame.
    o->SetActive(true);
    return true;
}

// The cash-out page of a player with `points`, confirmed by the server, with prices known and
// nothing to ask the server (the gallery has none).
WithdrawUIController* CashOutPage(App& app, int points, std::string& why) {
    if (!Home(app, why)) return nullptr;
    User account;
    account.Email = "sam@example.com";
    account.GamePoints = points;
    account.gameData = GameUserData{20, 3, {}};
    // Written after Home has loaded the scene and before a caller opens the panel, which is when
    // the points are needed.
    AccountManager::saveLocalAccountData(account);
    // Set by hand, as no server answers here to confirm the sign-in. The flag is static and stays
    // set after this function returns.
    AccountManager::hasActiveSignIn = true;
    WithdrawPriceResponse quotes;
    quotes.Succeeded = true;
    // Parse gives an optional-like result that is dereferenced without a test, so these literals
    // must be valid decimals.
    quotes.CreditsToETH = *Decimal::Parse("0.00000955");
    quotes.CreditsToUSDT = *Decimal::Parse("28.65");
    quotes.CreditsToBTC = *Decimal::Parse("0.00031415");
    quotes.CreditsToUSDPaypal = *Decimal::Parse("28.65");
    quotes.isBlockchainAvailable = quotes.isPaypalAvailable = true;
    // Replaces the whole shared cache object instead of changing it in place. Code that already
    // holds the earlier pointer keeps its old quotes.
    WithdrawPriceQuotesCache::instance() = std::make_shared<const WithdrawPriceQuotesCache>(quotes);
    WithdrawUIController* page = nullptr;
    for (const auto& o : app.objects())
        if (auto* c = o->GetComponent<WithdrawUIController>()) page = c;
    if (!page) {
        why = "home has no cash-out page";
        return nullptr;
    }
    // Marks both requests as already made, so that opening the panel does not send them. The
    // callers supply the answers instead: ShowHistoryPage for the history, userPendingWithdraw for
    // a withdrawal in progress.
    page->hasRequestedPendingWithdraw = true;
    page->hasRequestedWithdrawHistory = true;
    return page;
}

// Makes one row of the withdrawal history. `payout` has to be a valid decimal, since the parse
// result is dereferenced untested, and an empty `transaction` stands for a row without an id, as
// in the failed one below. The date is a fixed text, so the row reads the same on every run.
WithdrawData Finished(const char* way, const char* currency, const char* payout, bool ok, const char* transaction) {
    WithdrawData d;
    d.WithdrawType = way;
    d.Type = currency;
    d.Payout = *Decimal::Parse(payout);
    d.isSucceded = ok;
    d.TransactionID = transaction;
    d.Date = "2026-12-20 18:42 UTC";
    return d;
}

// Home's own screens, the account pages not shown above, the cash-out page and the offerwall.
void AddHomeShots(std::vector<Shot>& shots) {
    shots.push_back({"home-energy-countdown", [](App& app, std::string& why) {
                         // Saved before Home, so the scene starts from it. The time is set
                         // relative to now, which makes the countdown begin at about 5 hours 42
                         // minutes on whatever day this runs.
                         AccountManager::saveLocalGameUserData(GameUserData{0, 0, WallClock::UtcNow().AddHours(5).AddMinutes(42)});
                         return Home(app, why);
                     }});
    shots.push_back({"home-first-launch", [](App& app, std::string& why) {
                         // Loads the scene directly because Home would store a launch count of 1
                         // and close the how-to card and the popup. The stored count is left as it
                         // is found.
                         if (!app.LoadSceneNow(GamePlayManager::HOME_SCENE)) {
                             why = "the home scene did not load";
                             return false;
                         }
                         Run(app, 0.6);
                         return true;
                     }});
    // Opened by their buttons, as a player does.
    const struct {
        const char* shot;
        const char* button;
    } buttons[] = {{"shop", "ShopButton"}, {"more-games", "MoreGamesButton"}, {"invite-refused", "InviteButton"}};
    // This array is local and gone when the functions run, so each one takes its own copy of the
    // button name, unlike the popups above, which refer to a static table.
    for (const auto& b : buttons)
        shots.push_back({b.shot, [button = std::string(b.button)](App& app, std::string& why) {
                             if (!Home(app, why) || !Press(app, button, why)) return false;
                             Run(app, 0.6);
                             return true;
                         }});
    const struct {
        const char* shot;
        const char* page;
        const char* button;  // pressed on the page, or null
    } pages[] = {{"account-sign-up", "accountLoginPage", "signUpTab"},
                 {"account-new-password", "forgotPasswordPage", nullptr},
                 {"account-verify", "verifyEmailPage", nullptr}};
    // A null button becomes an empty string here, because building a std::string from a null
    // pointer is undefined. The empty string then means that nothing is pressed, as for the
    // new-password and verify pages.
    for (const auto& p : pages)
        shots.push_back({p.shot, [page = std::string(p.page), button = std::string(p.button ? p.button : "")](App& app,
                                                                                                         std::string& why) {
                             if (!Home(app, why)) return false;
                             if (!ShowNamed(app, page, why)) return false;
                             if (!button.empty() && !Press(app, button, why)) return false;
                             Run(app, 0.6);
                             return true;
                         }});
    shots.push_back({"cashout-not-available", [](App& app, std::string& why) {
                         WithdrawUIController* page = CashOutPage(app, 12350, why);
                         if (!page) return false;
                         page->checkAndOpenWithdrawPanel();
                         // A successful answer with no rows, handed over directly because
                         // CashOutPage has marked the history as requested. It is given after the
                         // panel opens, as page 0.
                         WithdrawHistoryResponse none;
                         none.Succeeded = true;
                         page->ShowHistoryPage(0, none);
                         Run(app, 0.4);
                         return true;
                     }});
    shots.push_back({"cashout-ways", [](App& app, std::string& why) {
                         WithdrawUIController* page = CashOutPage(app, 28650, why);
                         if (!page) return false;
                         page->checkAndOpenWithdrawPanel();
                         page->ToggleWaySection(page->blockchainSectionExpanded);
                         WithdrawHistoryResponse none;
                         none.Succeeded = true;
                         page->ShowHistoryPage(0, none);
                         Run(app, 0.4);
                         return true;
                     }});
    shots.push_back({"cashout-pending", [](App& app, std::string& why) {
                         WithdrawUIController* page = CashOutPage(app, 0, why);
                         if (!page) return false;
                         WithdrawPendingDTO pending;
                         pending.TotalCredits = 28650;
                         pending.WithdrawType = "PayPal";
                         pending.WalletAddressOrEmail = "sam.pay@example.com";
                         pending.TransactionID = "PAYPAL-7731";
                         pending.Date = "2026-12-24 09:12 UTC";
                         pending.Type = "USD";
                         // Set before the panel opens, so that checkAndOpenWithdrawPanel already
                         // finds a withdrawal in progress.
                         page->userPendingWithdraw = pending;
                         page->checkAndOpenWithdrawPanel();
                         WithdrawHistoryResponse history;
                         history.Succeeded = true;
                         history.Withdraws = std::vector<WithdrawData>{
                             Finished("Blockchain", "ETH", "0.00000955", true, "0x5a1f"),
                             Finished("Coinbase", "BTC", "0.00031415", false, ""),
                             Finished("PayPal", "USD", "1234.5", true, "PAYPAL-7002")};
                         // Kept equal to the number of rows above, so all of them belong to page 0
                         // and the total agrees with what is listed.
                         history.TotalWithdraws = 3;
                         page->ShowHistoryPage(0, history);
                         Run(app, 0.4);
                         return true;
                     }});
    // The sad face of "No energy..", beside the popups of the other screens.
    shots.push_back({"popup-sad", [](App& app, std::string& why) {
                         if (!Home(app, why) || !PopupManager::instance) return false;
                         PopupManager::instance->ShowPopup(
                             PopupType::Info, "No energy..",
                             "To earn points you must wait until your energy is refilled. Meanwhile, you can try one of "
                             "our other games.",
                             nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::SAD);
                         Run(app, 0.5);
                         return true;
                     }});
    shots.push_back({"offerwall", [](App& app, std::string& why) {
                         if (!Home(app, why)) return false;
                         SurveyService* surveys = Surveys::Service();
                         if (!surveys) {
                             why = "no survey service";
                             return false;
                         }
                         surveys->Initialize(SurveyParams{});
                         surveys->ShowOfferwall();
                         Run(app, 0.5);
                         return true;
                     }});
}

// Builds the list in the order in which it is later gone through. Nothing is played here: apart
// from loading level data for the boss names, the work sits in the stored functions and happens
// when one is called.
std::vector<Shot> MakeShots() {
    std::vector<Shot> shots;
    shots.push_back({"stage", [](App& app, std::string& why) {
                         if (!LoadGame(app, why)) return false;
                         return PlayHits(app, 3, why);
                     }});
    shots.push_back({"hit", [](App& app, std::string& why) {
                         if (!LoadGame(app, why)) return false;
                         if (!PlayHits(app, 2, why)) return false;
                         // Counted before the throw, so the wait below can recognise the new knife
                         // by the growth of the list, whatever number the autoplay player left
                         // there.
                         const std::size_t before = Gpm()->currentCircle->hitedKnife.size();
                         if (!Throw(app, why)) return false;
                         if (!RunUntil(app, [&] {
                                 const Circle* c = Gpm()->currentCircle.get();
                                 return GameManager::isGameOver || (c && c->hitedKnife.size() > before);
                             }, 2)) {
                             why = "the knife did not stick";
                             return false;
                         }
                         // Two frames, a thirtieth of a second, keep the moment close to the
                         // impact while its effects have just begun.
                         Run(app, 2 * FRAME);
                         return true;
                     }});
    shots.push_back({"failure", [](App& app, std::string& why) {
                         if (!Fail(app, why)) return false;
                         // Steps are whole frames, so 0.08 seconds comes to five of them, about
                         // 0.083 seconds after the failure.
                         Run(app, 0.08);
                         return true;
                     }});
    shots.push_back({"offer", [](App& app, std::string& why) {
                         if (!Fail(app, why)) return false;
                         Run(app, 3);
                         return true;
                     }});
    shots.push_back({"offer-continued", [](App& app, std::string& why) {
                         if (!Fail(app, why)) return false;
                         Run(app, 1);
                         Gpm()->OnShowAds();
                         Run(app, 1.5);  // no video ready yet: the continue pays the flat minimum
                         return true;
                     }});
    shots.push_back({"game-over", [](App& app, std::string& why) {
                         if (!Fail(app, why)) return false;
                         Run(app, 1);
                         Gpm()->CancleAdsShow();
                         Run(app, 0.3);
                         return true;
                     }});
    shots.push_back({"boss-intro", [](App& app, std::string& why) {
                         if (!LoadGame(app, why)) return false;
                         Gpm()->isDebug = true;
                         // Stages count from 1 and templates from 0, so stage 4 uses
                         // circleTemplates[3]. Giving it a one-knife wheel lets a single throw
                         // clear it, and the boss stage that follows brings up the intro.
                         Gpm()->cLevel = 4;
                         Gpm()->circleTemplates[3] = MakeWheelTemplate(Standing(1), false);
                         if (!Throw(app, why)) return false;
                         if (!RunUntil(app, [] { return Gpm()->bossFightStart && Gpm()->bossFightStart->activeSelf(); }, 4)) {
                             why = "the boss intro did not show";
                             return false;
                         }
                         Run(app, 0.6);
                         return true;
                     }});
    std::string error;
    // The reason for a failed load is dropped. Current() then gives null, the count below is 0,
    // and the list simply has no boss entries.
    if (!GameLevels::Current()) GameLevels::Load(error);  // the boss list comes from the level data
    const LevelSet* levels = GameLevels::Current();
    const std::size_t bosses = levels ? levels->BossTemplates.size() : 0;
    for (std::size_t i = 0; i < bosses; ++i) {
        const std::string look = levels->BossTemplates[i].BossTemplate.look;
        // Keeps only the index, which BossStage passes on as the upcoming boss; the template
        // itself is read from the loaded scene when the function runs.
        shots.push_back({"boss-" + look, [i](App& app, std::string& why) {
                             if (!BossStage(app, static_cast<int>(i), why)) return false;
                             Run(app, 1.2);
                             return true;
                         }});
    }
    shots.push_back({"boss-defeated", [](App& app, std::string& why) {
                         if (!BossStage(app, 0, why)) return false;
                         // Cut down to one entry to match the index 0 given to BossStage, then
                         // replaced by a one-knife wheel that a single throw defeats. The second
                         // argument of MakeWheelTemplate is true here, and false for the ordinary
                         // stages. Both changes come before Throw runs the first frame.
                         Gpm()->BossTemplates.resize(1);
                         Gpm()->BossTemplates[0].BossTemplate = MakeWheelTemplate(Standing(1), true);
                         if (!Throw(app, why)) return false;
                         if (!RunUntil(app, [] { return Gpm()->bossFightEnd && Gpm()->bossFightEnd->activeSelf(); }, 4)) {
                             why = "the boss defeated panel did not show";
                             return false;
                         }
                         Run(app, 0.3);
                         return true;
                     }});
    shots.push_back({"advertisement", [](App& app, std::string& why) {
                         if (!Fail(app, why)) return false;
                         Run(app, 1);
                         // The video has to be ready before OnShowAds is called; without one the
                         // continue pays the flat minimum and no advertisement appears, as in
                         // offer-continued.
                         if (!AdsReady(app, why)) return false;
                         Gpm()->OnShowAds();
                         Run(app, 0.55);
                         if (!app.Find("SimulatedAdvertisement")) {
                             why = "the advertisement did not show";
                             return false;
                         }
                         return true;
                     }});
    shots.push_back({"apple-cut", [](App& app, std::string& why) {
                         if (!LoadGame(app, why)) return false;
                         // The apple sits at 90 degrees, where the knife lands, and there are no
                         // fixed knives, so the same throw that fails in Fail cuts the apple here.
                         Gpm()->circleTemplates[0] = MakeWheelTemplate(Standing(5, {}, {90}), false);
                         if (!Throw(app, why)) return false;
                         Run(app, 0.2);
                         return true;
                     }});
    shots.push_back({"pause", [](App& app, std::string& why) {
                         if (!LoadGame(app, why)) return false;
                         if (!PlayHits(app, 2, why)) return false;
                         Gpm()->Pause();
                         Run(app, 0.3);
                         // Frames go on while the game is paused, so this also checks that the
                         // pause survived the 0.3 seconds.
                         return Gpm()->isPaused();
                     }});
    shots.push_back({"home", [](App& app, std::string& why) { return Home(app, why); }});
    shots.push_back({"offer-no-points", [](App& app, std::string& why) {
                         // Saved before Fail loads the game scene, so the whole run starts with
                         // these values and the continue is answered by the \"No energy..\" popup,
                         // which is closed again below.
                         AccountManager::saveLocalGameUserData(GameUserData{0, 0, WallClock::UtcNow().AddHours(5).AddMinutes(42)});
                         if (!Fail(app, why)) return false;
                         Run(app, 1);
                         Gpm()->OnShowAds();
                         Run(app, 0.5);
                         if (PopupManager* popup = PopupManager::instance) popup->Action_OK();  // "No energy.."
                         Run(app, 0.3);
                         return true;
                     }});
    AddScreenShots(shots);
    AddHomeShots(shots);
    return shots;
}

} // namespace

// Tests before each frame and once more after the last one. A condition that already holds
// therefore costs no frame, and one met by the final frame still counts. With a limit of zero or
// less it runs no frames and just returns the test. Two seconds are about 120 frames.
bool RunUntil(App& app, const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds; t += FRAME) {
        if (done()) return true;
        app.Frame(FRAME);
    }
    return done();
}

void Run(App& app, double seconds) {
    // The tiny margin absorbs rounding in the repeated additions; without it a sum just short of
    // `seconds` would add one frame too many. A length that is not a whole number of frames is
    // rounded up.
    for (double t = 0; t + 1e-9 < seconds; t += FRAME) app.Frame(FRAME);
}

const std::vector<Shot>& Shots() {
    // Built on the first call and never changed afterwards, so references to its entries stay
    // valid until the program ends. The boss entries reflect the level data loaded at that first
    // call.
    static const std::vector<Shot> shots = MakeShots();
    return shots;
}

// Compares exact names and returns the first match, or null when there is none. The pointer leads
// into the static list, so the caller must not delete it.
const Shot* Find(const std::string& name) {
    for (const Shot& s : Shots())
        if (s.name == name) return &s;
    return nullptr;
}

} // namespace skewer::Gallery
