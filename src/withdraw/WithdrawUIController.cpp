/*
 * Drives the cash-out page: what it shows, what it offers and what it sends. Opening asks first
 * whether a request is pending; without one it gets the price quotes, whose minimum decides
 * whether the ways appear, while the history loads on its own. Sending needs a usable quote and
 * leads to the pending panel or back to the ways. These flows pass their server answers through
 * ForThisPlayer, which drops the ones that outlive the controller or the player's sign-in. clearUI
 * and SetLoading set the common starting state that each view builds on.
 */
#include "withdraw/WithdrawUIController.hpp"

#include <algorithm>
#include <utility>

#include "accounts/AuthController.hpp"
#include "economy/AccountManager.hpp"
#include "engine/ui/Ui.hpp"
#include "types/Log.hpp"
#include "shell/PopupManager.hpp"
#include "shell/TimeUtils.hpp"
#include "protocol/StringUtils.hpp"
#include "withdraw/PendingWithdrawUIController.hpp"
#include "withdraw/WithdrawHTTPService.hpp"
#include "withdraw/WithdrawHistoryItemUIController.hpp"
#include "withdraw/Payouts.hpp"
#include "withdraw/WithdrawPriceQuotesCache.hpp"
#include "protocol/FailureCodes.hpp"
#include "types/Decimal.hpp"

namespace skewer {

namespace {

// Both codes are compared with the reply's ErrorMessage, and RequestWithdrawResponseHandler takes
// either as "no verdict", so the text must match what the reply record carries.
const std::string NETWORK_ERROR = "NETWORK_ERROR";
const std::string UNKNOWN_ERROR = "UNKNOWN_ERROR";
const std::string CONNECTION_ERROR_TITLE = "Connection error";
const std::string CONNECTION_ERROR_BODY =
    "We could not connect to the cash out servers. You can continue earning points, Cash Outs will be available "
    "again shortly!";

void Show(const Ref<Object>& o, bool shown) {
    if (Object* p = o.get()) p->SetActive(shown);
}
// An unset reference counts as hidden.
bool Shown(const Ref<Object>& o) { return o && o->activeSelf(); }
void SetText(const Ref<Text>& t, const std::string& text) {
    if (Text* p = t.get()) p->SetText(text);
}
// Without an account the balance reads as 0, which keeps the page usable between players.
int AccountPoints() {
    const std::optional<User> account = AccountManager::GetAccount();
    return account ? account->GamePoints : 0;
}
std::string TextOf(const Ref<InputField>& field) { return field ? field->text() : std::string(); }
void ClearField(const Ref<InputField>& field) {
    if (InputField* f = field.get()) f->SetText("");
}

struct Message {
    std::string title;
    std::string body;
};

// Turns a failure code into the popup's text. A code with no branch of its own, the empty one and
// UNKNOWN_ERROR included, gets the general message at the end.
Message RequestFailure(const std::string& code) {
    if (code == failure::WITHDRAW_ERROR_ALREADYTOTHATWALLET)
        return {"Oops..", "A pending cash out is already in progress on this email or wallet address."};
    if (code == failure::WITHDRAW_ERROR_NOFUNDS)
        return {"Not enough funds", "You do not have enough funds to initiate a cash out."};
    if (code == failure::WITHDRAW_ACCOUNT_NOTVERIFIED)
        return {"Oops..",
                "You must verify your account or link an additional login provider before requesting a Cash Out."};
    if (code == NETWORK_ERROR) return {CONNECTION_ERROR_TITLE, CONNECTION_ERROR_BODY};
    return {"An error occurred",
            "An unknown error occurred while processing your cash out. Please try again later"};
}

} // namespace

// Wraps a reply handler so that it runs only if the controller still exists and nobody has signed
// out since the request. The sign-out count is copied when the request is made: asked at 3, a
// sign-out raises signOuts_ to 4, and the answer is dropped. The completions given to the fetch
// methods may capture a bare `this` because they are reached only after this check, or directly
// within the call.
template <class F> auto WithdrawUIController::ForThisPlayer(F handler) {
    return [self = Ref<WithdrawUIController>(this), asked = signOuts_, handler = std::move(handler)](auto&&... reply) {
        WithdrawUIController* c = self.get();
        if (!c) return;
        if (c->signOuts_ != asked) {
            Log::Info("a withdraw answer for the player signed out before is dropped");
            return;
        }
        handler(*c, std::forward<decltype(reply)>(reply)...);
    };
}

void WithdrawUIController::OnCreate() {
    // A service that was set beforehand is kept; otherwise it must sit on the same object as this
    // controller, where WithdrawScreen puts it.
    if (!withdrawHTTPService) withdrawHTTPService = object().GetComponent<WithdrawHTTPService>();
    Subscribe(AuthController::OnAccountSignedOut, [this] { OnSignedOut(); });
}

void WithdrawUIController::ShowInfo(const std::string& title, const std::string& body) {
    // Without a popup manager the message is dropped and the caller carries on.
    if (PopupManager* popup = PopupManager::instance)
        popup->ShowPopup(PopupType::Info, title, body, nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::NONE);
}

// ---- opening ----

void WithdrawUIController::checkAndOpenWithdrawPanel() {
    // Guests are tested first, so that they are told to log in and not that the services are down.
    if (AccountManager::isGuest()) {
        ShowInfo("Not allowed", "You must be logged in to access the Cash Out section!");
        return;
    }
    if (AccountManager::hasActiveSignIn) {
        OpenWithdrawPanel();
        return;
    }
    ShowInfo("Not available",
             "Our services are temporarily under maintenance. You can keep playing and earn more points. Cash Outs "
             "will be available again shortly!");
}

// Forgets the pending request and the history once REFRESH_SECONDS have passed, so that
// OpenWithdrawPanel fetches both again. The time counts from the last refresh, not from the last
// opening, because an early return leaves lastAsked_ as it was.
void WithdrawUIController::RefreshIfStale() {
    const DateTime now = TimeUtils::GetCurrentTime();
    if (!lastAsked_) {
        lastAsked_ = now;  // the first opening asks anyway
        return;
    }
    // A clock that was set back makes `now` earlier than lastAsked_. That counts as stale;
    // otherwise the negative difference would hold off the refresh until the clock caught up.
    if (now >= *lastAsked_ && now - *lastAsked_ < TimeSpan::FromSeconds(REFRESH_SECONDS)) return;
    lastAsked_ = now;
    // A request the operator completed or failed meanwhile must not keep showing as pending.
    userPendingWithdraw.reset();
    // With the stored request gone and this flag false, OpenWithdrawPanel takes the branch that
    // asks the server.
    hasRequestedPendingWithdraw = false;
    for (const Ref<Object>& row : withdrawHistoryObjects)
        if (Object* o = row.get()) app().Destroy(o);
    withdrawHistoryObjects.clear();
    hasRequestedWithdrawHistory = false;
}

// Chooses between three states: a known pending request is shown from memory, a known absence
// leads to the ways, and an unknown state is asked of the server first. RefreshIfStale must run
// before the choice, since it can turn the first two into the third.
void WithdrawUIController::OpenWithdrawPanel() {
    RefreshIfStale();
    Show(entireWithdrawPage, true);
    ShowBalance();
    // The loader goes up before the branches because cached quotes are answered within the call;
    // raised afterwards, it would cover a finished page.
    SetLoading(true);
    if (userPendingWithdraw) {
        ShowPendingWithdraw();
        SetLoading(false);
    } else if (hasRequestedPendingWithdraw) {
        ShowWithdrawOptions();
    } else {
        FetchPendingWithdrawData([this](bool hasWithdraw) {
            if (hasWithdraw) {
                ShowPendingWithdraw();
                SetLoading(false);
            } else {
                ShowWithdrawOptions();
            }
        });
    }
    LoadWithdrawHistory();
}

// The content and the loader are shown in turn, never together. LateUpdate also reads the loader
// as the sign that an answer is still out.
void WithdrawUIController::SetLoading(bool isLoading) {
    Show(withdrawRootContentPanel, !isLoading);
    Show(loader, isLoading);
}

// Asks whether a request is pending, stores it and tells onCompletion the result. When the server
// is not reached, onCompletion does not run: the handler settles the page itself.
void WithdrawUIController::FetchPendingWithdrawData(std::function<void(bool)> onCompletion) {
    if (!withdrawHTTPService) {
        Log::Error("the withdraw screen has no withdraw service");
        return;
    }
    withdrawHTTPService->GetUserPendingWithdraw(ForThisPlayer(
        [onCompletion = std::move(onCompletion)](WithdrawUIController& c, PendingWithdrawResponse reply, bool reached) {
            if (!reached) {
                // Whether a request is pending is unknown: nothing is offered, and the next opening asks again.
                c.clearUI();
                c.SetLoading(false);
                c.ShowInfo(CONNECTION_ERROR_TITLE, CONNECTION_ERROR_BODY);
                return;
            }
            // Set only after a real answer, so a transport failure leaves the state unknown.
            c.hasRequestedPendingWithdraw = true;
            if (reply.Succeeded) c.userPendingWithdraw = reply.pendingWithdraw;
            if (onCompletion) onCompletion(reply.Succeeded);
        }));
}

// ---- the ways ----

int WithdrawUIController::MinimumPoints() {
    // Quotes past their five minutes still supply the minimum. The built-in value applies before
    // the first fetch, after a failed one, or when the server sent no minimum.
    const auto& prices = WithdrawPriceQuotesCache::instance();
    return prices && prices->MinWithdrawPoints > 0 ? prices->MinWithdrawPoints : MIN_WITHDRAW_POINTS;
}

std::string WithdrawUIController::NotAvailableText(int minimum) {
    return "Cash outs open at " + PointsText(minimum);
}

std::string WithdrawUIController::PointsText(int points) {
    // Only 1 takes the singular: "1 point", but "0 points".
    return FormatCount(points) + (points == 1 ? " point" : " points");
}

// With 400 points and a minimum of 1000 this reads "600 points more to cash out"; from 1000 on it
// says that the balance can be cashed out.
std::string WithdrawUIController::ToMinimumText(int points, int minimum) {
    if (points >= minimum) return "You can cash out your balance now";
    return PointsText(minimum - points) + " more to cash out";
}

void WithdrawUIController::ShowBalance() {
    const int points = AccountPoints();
    const int minimum = MinimumPoints();
    // LateUpdate compares against this value, so it must change together with the text.
    shownPoints_ = points;
    SetText(balanceText, PointsText(points));
    SetText(toMinimumText, ToMinimumText(points, minimum));
    // 250 points of 1000 fill a quarter of the bar, and a larger balance stops at full. A minimum
    // of 0 counts as reached, which also avoids dividing by it.
    if (UiImage* bar = toMinimumBar.get())
        bar->fillAmount = minimum > 0 ? std::clamp(static_cast<float>(points) / static_cast<float>(minimum), 0.0f, 1.0f) : 1;
}

// Follows balance changes while the page is open. The ways are rebuilt only when the balance
// crosses the minimum: with a minimum of 1000, going from 990 to 1010 rebuilds them, while 1010 to
// 1200 changes just the balance display.
void WithdrawUIController::LateUpdate() {
    if (!Shown(entireWithdrawPage)) return;
    const int points = AccountPoints();
    if (points == shownPoints_) return;
    const int minimum = MinimumPoints();
    // Read before ShowBalance, which overwrites shownPoints_ with the new balance.
    const bool wasOpen = shownPoints_ >= minimum;
    ShowBalance();
    // The ways opened or closed while the page shows (an award, a cash-out): what is offered follows,
    // unless a request is pending or an answer is still out.
    if (wasOpen != (points >= minimum) && !Shown(loader) && !Shown(pendingSection)) {
        SetLoading(true);
        ShowWithdrawOptions();
    }
}

void WithdrawUIController::ToggleWaySection(const Ref<Object>& expanded) {
    // Taken before the loop closes every way; read afterwards, it would be true each time and a
    // second tap could not close the section.
    const bool open = !Shown(expanded);
    for (const Ref<Object>* way : {&coinbaseSectionExpanded, &paypalSectionExpanded, &blockchainSectionExpanded})
        Show(*way, false);
    Show(expanded, open);
}

// The quotes come first: they carry the server's minimum, which decides whether ways are offered.
void WithdrawUIController::ShowWithdrawOptions() {
    FetchWithdrawPriceQuotes([this](std::shared_ptr<const WithdrawPriceQuotesCache> prices) {
        // The balance is read when the quotes arrive, not when they were asked for, so points
        // earned meanwhile count.
        const std::optional<User> account = AccountManager::GetAccount();
        if (account && account->GamePoints >= MinimumPoints()) {
            // After a failed fetch the quotes hold no data: every way shows as closed and every
            // estimate is blank.
            ShowQuotes(prices ? *prices : WithdrawPriceQuotesCache());
            return;
        }
        clearUI();
        SetText(withdrawNotAvailableText, NotAvailableText(MinimumPoints()));
        Show(withdrawNotAvailable, true);
        SetLoading(false);
    });
}

// Hands over the cached quotes within the call while they are fresh, and otherwise after a server
// reply. Callers must therefore be ready for onCompletion to run before this returns. A failed
// reply is passed on as well, so the page does not wait for good.
void WithdrawUIController::FetchWithdrawPriceQuotes(
    std::function<void(std::shared_ptr<const WithdrawPriceQuotesCache>)> onCompletion) {
    auto& cached = WithdrawPriceQuotesCache::instance();
    if (cached && !cached->IsExpired()) {
        if (onCompletion) onCompletion(cached);
        return;
    }
    if (!withdrawHTTPService) {
        Log::Error("the withdraw screen has no withdraw service");
        return;
    }
    withdrawHTTPService->GetWithdrawPriceQuotes(
        ForThisPlayer([onCompletion = std::move(onCompletion)](WithdrawUIController&, WithdrawPriceResponse reply) {
            auto& slot = WithdrawPriceQuotesCache::instance();
            slot = std::make_shared<const WithdrawPriceQuotesCache>(reply);
            if (onCompletion) onCompletion(slot);
        }));
}

// Builds the estimate line: 1234.5 with 2 decimals and " USD" gives "≈ 1,234.50 USD". A missing,
// zero or negative quote gives an empty text.
std::string WithdrawUIController::EstimateText(const std::optional<Decimal>& quote, int decimals,
                                               const std::string& unit, bool crypto) {
    if (!quote || !(*quote > Decimal::Zero())) return "";
    return "\xE2\x89\x88 " + FormatPayout(*quote, decimals, crypto) + unit;
}

// Lays out the ways from one set of quotes. For each way, either its section or its fees notice
// shows, never both; clearUI has already folded the expanded forms.
void WithdrawUIController::ShowQuotes(const WithdrawPriceQuotesCache& prices) {
    clearUI();
    // One closed way is enough for the general warning.
    Show(feesToHighWarning, !(prices.isBlockchainAvailable && prices.isCoinbaseAvailable && prices.isPaypalAvailable));
    Show(feesToHigh_Blockchain, !prices.isBlockchainAvailable);
    Show(feesToHigh_Coinbase, !prices.isCoinbaseAvailable);
    Show(feesToHigh_PayPal, !prices.isPaypalAvailable);
    Show(withdrawHeader, true);
    Show(coinbaseSection, prices.isCoinbaseAvailable);
    Show(paypalSection, prices.isPaypalAvailable);
    Show(blockchainSection, prices.isBlockchainAvailable);
    // A quote that is missing or zero shows no estimate at all (never "≈ 0.00").
    auto quote = [&](const Decimal& v) { return prices.HasData ? std::optional<Decimal>(v) : std::nullopt; };
    SetText(coinbaseEstimate, EstimateText(quote(prices.CreditsToBTC), 8, " BTC", true));
    SetText(paypalEstimate, EstimateText(quote(prices.CreditsToUSDPaypal), 2, " USD"));
    SetText(blockchainETHEstimate, EstimateText(quote(prices.CreditsToETH), 6, " ETH", true));
    SetText(blockchainUSDTEstimate, EstimateText(quote(prices.CreditsToUSDT), 2, " USDT"));
    // Exactly one blockchain estimate shows: the one the slider selects, which is also what is sent.
    toggleEthUsdt();
    SetLoading(false);
}

void WithdrawUIController::toggleEthUsdt() {
    // Without a slider the choice is ETH.
    const bool usdt = ethToUsdtSlider && ethToUsdtSlider->value() != 0;
    Show(blockchainETHEstimatePanel, !usdt);
    Show(blockchainUSDTEstimatePanel, usdt);
}

// ---- requests ----

void WithdrawUIController::RequestCoinbaseWithdraw() {
    const std::string text = TextOf(coinbaseEmail);
    // Checked before Send, so a mistyped address stays in the field for correction and no request
    // goes out.
    if (!StringUtils::IsValidEmail(text)) {
        ShowInfo("Invalid data", "The email value must be non-empty and in a valid email format.");
        return;
    }
    Send(Currency::BTC, text, WithdrawType::Coinbase);
}

void WithdrawUIController::RequestPayPalWithdraw() {
    const std::string text = TextOf(paypalEmail);
    if (!StringUtils::IsValidEmail(text)) {
        ShowInfo("Invalid data", "The email value must be non-empty and in a valid email format.");
        return;
    }
    Send(Currency::USD, text, WithdrawType::PayPal);
}

void WithdrawUIController::RequestBlockchainWithdraw() {
    const std::string text = TextOf(blockchainWallet);
    if (!StringUtils::IsValidERC20Wallet(text)) {
        ShowInfo("Invalid data", "The wallet value must be non-empty and in a valid ERC20 wallet format.");
        return;
    }
    // The coin follows the estimate panel on screen, so the player sends what the page displays.
    Send(Shown(blockchainETHEstimatePanel) ? Currency::ETH : Currency::USDT, text, WithdrawType::Blockchain);
}

// Gives the quote a request may rely on, or nothing when the quotes are absent, expired or without
// data, when the way is closed, or when the price is not above zero. Quotes from 10:00 are refused
// at 10:06 even if the page still shows them.
std::optional<Decimal> WithdrawUIController::UsableQuote(WithdrawType way, Currency currency) {
    const auto& prices = WithdrawPriceQuotesCache::instance();
    if (!prices || prices->IsExpired()) return std::nullopt;
    Decimal quote;
    bool open = false;
    switch (way) {
        case WithdrawType::Coinbase:
            quote = prices->CreditsToBTC;
            open = prices->isCoinbaseAvailable;
            break;
        case WithdrawType::PayPal:
            quote = prices->CreditsToUSDPaypal;
            open = prices->isPaypalAvailable;
            break;
        case WithdrawType::Blockchain:
            // Only the blockchain way has two prices, so the currency matters in this case alone.
            quote = currency == Currency::ETH ? prices->CreditsToETH : prices->CreditsToUSDT;
            open = prices->isBlockchainAvailable;
            break;
    }
    if (!open || !(quote > Decimal::Zero())) return std::nullopt;
    return quote;
}

// Sends one request for the whole balance. The quote is checked again here because the page may
// have stood open longer than the quotes last.
void WithdrawUIController::Send(Currency currency, const std::string& destination, WithdrawType way) {
    if (!UsableQuote(way, currency)) {
        // The player would cash out at a price not shown: show the current one first. The typed
        // destination stays.
        Log::Info("the price quote of this way is missing, zero or stale; the estimates are refreshed instead");
        SetLoading(true);
        ShowWithdrawOptions();
        return;
    }
    if (!withdrawHTTPService) {
        Log::Error("the withdraw screen has no withdraw service");
        return;
    }
    SetLoading(true);
    // Cleared only once the request is certain to be handed to the service, so the earlier returns
    // keep the typed text. `destination` is the caller's own copy and is not affected.
    ClearField(way == WithdrawType::Coinbase ? coinbaseEmail : way == WithdrawType::PayPal ? paypalEmail : blockchainWallet);
    withdrawHTTPService->RequestWithdraw(currency, destination, way,
                                         ForThisPlayer([](WithdrawUIController& c, RequestWithdrawResponse resp) {
                                             c.RequestWithdrawResponseHandler(resp);
                                         }));
}

// Sorts the reply into three outcomes. An accepted request empties the balance and shows as
// pending; a reply without a verdict makes the page ask the server what happened; a refusal leaves
// the balance alone, brings the ways back and explains why.
void WithdrawUIController::RequestWithdrawResponseHandler(const RequestWithdrawResponse& resp) {
    if (resp.Succeeded) {
        clearUserPoints();
        if (resp.withdrawData) {
            userPendingWithdraw = resp.withdrawData;
            ShowPendingWithdraw();
            SetLoading(false);
            return;
        }
        // Accepted, but the request was not sent back: ask for it.
        userPendingWithdraw.reset();
        FetchPendingWithdrawData([this](bool hasWithdraw) {
            if (hasWithdraw) {
                ShowPendingWithdraw();
                SetLoading(false);
            } else {
                ShowWithdrawOptions();
            }
        });
        return;
    }
    const std::string code = resp.ErrorMessage.value_or("");
    // Prepared here because the query below answers later: its completion carries a copy of the
    // message, by which time `resp` may be gone.
    const Message message = RequestFailure(code);
    if (code == NETWORK_ERROR || code == UNKNOWN_ERROR) {
        // No verdict: the server may have taken the request. Ask before offering the ways again.
        hasRequestedPendingWithdraw = false;
        userPendingWithdraw.reset();
        // If this query does not reach the server either, its completion is skipped: the page is
        // cleared, the connection message appears, and the next opening asks again.
        FetchPendingWithdrawData([this, message](bool hasWithdraw) {
            if (hasWithdraw) {
                // The server took it: the balance went with it, as on a success.
                clearUserPoints();
                ShowPendingWithdraw();
                SetLoading(false);
                return;
            }
            // Not taken: the balance stays, and the player is told the request did not go through.
            ShowWithdrawOptions();
            ShowInfo(message.title, message.body);
        });
        return;
    }
    // A refusal is a clear verdict, so no query for a pending request is needed.
    SetLoading(false);
    ShowWithdrawOptions();
    ShowInfo(message.title, message.body);
}

// Sets the local balance to 0, since a withdrawal takes all of it. GetAccount hands out a value
// that is edited and then stored through UpdateAccount. The event fires even when there is no
// account.
void WithdrawUIController::clearUserPoints() {
    if (std::optional<User> account = AccountManager::GetAccount()) {
        account->GamePoints = 0;
        AccountManager::UpdateAccount(account, std::nullopt);
    }
    OnWithdrawRequested.Invoke();
}

void WithdrawUIController::ShowPendingWithdraw() {
    if (!userPendingWithdraw) return;
    if (PendingWithdrawUIController* p = pendingWithdrawUIController.get()) p->SetPendingWithdrawUIData(userPendingWithdraw);
    // clearUI hides the pending section too, so it must come before the section is shown. It also
    // works out the history notice while that section is hidden, which is why ShowHistoryNotice
    // runs once more at the end.
    clearUI();
    Show(pendingSection, true);
    ShowHistoryNotice();
}

// An empty history is announced only while no request is pending, so "No cash outs yet" does not
// stand beside a cash-out in progress.
void WithdrawUIController::ShowHistoryNotice() { Show(historyNoWithdraws, historyEmpty_ && !Shown(pendingSection)); }

// Hides the parts that depend on the state of the page, so that a caller need only show what it
// wants. The balance, the history header and the history rows are left as they are.
void WithdrawUIController::clearUI() {
    for (const Ref<Object>* o : {&withdrawNotAvailable, &withdrawHeader, &feesToHighWarning, &feesToHigh_Blockchain,
                                 &feesToHigh_Coinbase, &feesToHigh_PayPal, &coinbaseSection, &paypalSection,
                                 &blockchainSection, &coinbaseSectionExpanded, &paypalSectionExpanded,
                                 &blockchainSectionExpanded, &pendingSection})
        Show(*o, false);
    ShowHistoryNotice();
}

// ---- history ----

void WithdrawUIController::FetchWithdrawHistory(std::function<void(WithdrawHistoryResponse)> onCompletion) {
    if (!withdrawHTTPService) {
        Log::Error("the withdraw screen has no withdraw service");
        return;
    }
    withdrawHTTPService->getWithdrawHistory(std::move(onCompletion));
}

void WithdrawUIController::LoadWithdrawHistory() {
    if (hasRequestedWithdrawHistory) return;
    // Set when asked, so that opening the page again while the answer is out adds no second list.
    hasRequestedWithdrawHistory = true;
    // Paging starts over here, but rows are not removed: RefreshIfStale or
    // RemoveWithdrawHistoryData has done that before the flag could be false again.
    historyPagesLoaded_ = 0;
    withdrawHistoryTotal = 0;
    historyEmpty_ = false;
    Show(historySectionHeader, false);
    Show(historyNoWithdraws, false);
    Show(historyMoreButton, false);
    SetText(historyTotalText, "");
    LoadHistoryPage(0);
}

void WithdrawUIController::LoadMoreWithdrawHistory() {
    // While a page is out, a second tap would ask for the same page number and add its rows twice.
    if (!hasRequestedWithdrawHistory || historyPageOut_) return;
    // With 45 cash-outs in total, 20 rows allow another page and 45 do not.
    if (static_cast<int>(withdrawHistoryObjects.size()) >= withdrawHistoryTotal) return;
    LoadHistoryPage(historyPagesLoaded_);
}

void WithdrawUIController::LoadHistoryPage(int page) {
    if (!withdrawHTTPService) {
        Log::Error("the withdraw screen has no withdraw service");
        return;
    }
    historyPageOut_ = true;
    // The row count at the time of asking identifies the list the answer belongs to. A page asked
    // for with 20 rows present is dropped if a refresh has emptied the list meanwhile, since 0
    // differs from 20.
    const int rowsBefore = page == 0 ? 0 : static_cast<int>(withdrawHistoryObjects.size());
    withdrawHTTPService->getWithdrawHistoryPage(
        page, HISTORY_PAGE_SIZE, ForThisPlayer([page, rowsBefore](WithdrawUIController& c, WithdrawHistoryResponse reply) {
            // Cleared before the checks below, so that a dropped or failed answer does not block
            // the next request.
            c.historyPageOut_ = false;
            // An answer to a history asked for before a refresh has no rows to add to.
            if (!c.hasRequestedWithdrawHistory || static_cast<int>(c.withdrawHistoryObjects.size()) != rowsBefore) return;
            // historyPagesLoaded_ stays unchanged after a failure, so another tap on the button
            // asks for the same page.
            if (!reply.Succeeded) return;
            c.ShowHistoryPage(page, reply);
        }));
}

// Adds one page of rows and updates the total, the notice and the button. Rows are appended in the
// order of the reply, so pages must arrive in sequence; LoadMoreWithdrawHistory sees to that by
// having one page out at a time.
void WithdrawUIController::ShowHistoryPage(int page, const WithdrawHistoryResponse& reply) {
    // A negative total is stored as 0, and the test below treats both as an empty history.
    withdrawHistoryTotal = std::max(0, reply.TotalWithdraws);
    if (reply.TotalWithdraws <= 0) {
        historyEmpty_ = true;
        Show(historySectionHeader, false);
        ShowHistoryNotice();
        return;
    }
    Show(historySectionHeader, true);
    SetText(historyTotalText, FormatCount(reply.TotalWithdraws) +
                                    (reply.TotalWithdraws == 1 ? " cash out" : " cash outs"));
    // Pages count from 0, so after page 0 this is 1, the number of the next page to ask for.
    historyPagesLoaded_ = page + 1;
    if (reply.Withdraws && withdrawHistoryDataTemplate) {
        for (const WithdrawData& data : *reply.Withdraws) {
            Object* row = app().Instantiate(withdrawHistoryDataTemplate, {0, 0}, 0, withdrawItemListRoot.get());
            if (!row) continue;
            withdrawHistoryObjects.emplace_back(row);
            if (auto* item = row->GetComponent<WithdrawHistoryItemUIController>()) item->SetForWithdraw(data);
        }
    }
    // An empty page (the history shrank meanwhile) ends the paging.
    const bool more = reply.Withdraws && !reply.Withdraws->empty() &&
                      static_cast<int>(withdrawHistoryObjects.size()) < withdrawHistoryTotal;
    // New rows join the end of the list, after the button, so it has to be moved again with every
    // page.
    if (Object* button = historyMoreButton.get()) {
        button->SetActive(more);
        // Below the rows.
        if (Object* parent = button->transform().parent())
            button->transform().SetSiblingIndex(parent->transform().childCount() - 1);
    }
}

void WithdrawUIController::RemoveWithdrawHistoryData() {
    for (const Ref<Object>& row : withdrawHistoryObjects)
        if (Object* o = row.get()) app().Destroy(o);
    withdrawHistoryObjects.clear();
    // Lets the next opening load the history again, and makes a page answer that is still out find
    // no list to join.
    hasRequestedWithdrawHistory = false;
    withdrawHistoryTotal = 0;
    historyPagesLoaded_ = 0;
    historyEmpty_ = false;
    Show(historySectionHeader, true);
    Show(historyNoWithdraws, false);
    Show(historyMoreButton, false);
    SetText(historyTotalText, "");
}

// Raising signOuts_ makes ForThisPlayer drop the answers still out, which could otherwise refill
// what is cleared below. The history goes before clearUI, because clearUI decides on the
// empty-history notice from historyEmpty_. Without lastAsked_, the next opening counts as a first
// one and asks for everything anew.
void WithdrawUIController::OnSignedOut() {
    // Nothing of the player who left may reach the next one on this device.
    ++signOuts_;
    lastAsked_.reset();
    RemoveWithdrawHistoryData();
    userPendingWithdraw.reset();
    hasRequestedPendingWithdraw = false;
    // Without quotes, the minimum returns to the built-in value until the next fetch.
    WithdrawPriceQuotesCache::instance().reset();
    if (PendingWithdrawUIController* p = pendingWithdrawUIController.get()) p->currentWithdraw.reset();
    clearUI();
    SetLoading(false);
    Show(entireWithdrawPage, false);
}

} // namespace skewer
