/*
 * Checks the Cash Out page against a scripted server: who gets in, which ways are offered, what is
 * sent, and what the page shows afterwards. A test scripts answers per endpoint, signs a player
 * in, opens the page and lets it settle, then compares the visible objects, the popup and the
 * number of requests received. Those counts matter as much as the texts, since many cases are
 * about a request that must not be sent or not be repeated. Account, wall clock, quotes cache and
 * sign-out event are shared static state, so several tests reset or change them by hand midway.
 * The last test leaves the logic aside and measures the drawn rectangles at several window sizes.
 */
#include <optional>
#include <string>
#include <vector>

#include "accounts/AuthController.hpp"
#include "game/GameManager.hpp"
#include "game/SettingUI.hpp"
#include "engine/Device.hpp"
#include "http/Http.hpp"
#include "engine/ui/Fonts.hpp"
#include "support/LogCapture.hpp"
#include "withdraw/Payouts.hpp"
#include "withdraw/PendingWithdrawUIController.hpp"
#include "withdraw/WithdrawFixture.hpp"
#include "withdraw/WithdrawHistoryItemUIController.hpp"
#include "withdraw/WithdrawPriceQuotesCache.hpp"
#include "withdraw/WithdrawScreen.hpp"
#include "withdraw/WithdrawUIController.hpp"

namespace skewer::testing {
namespace {

// The same strings script an answer and look up the requests received, so a path that differs from
// the client's would make a count of zero pass for the wrong reason.
const std::string PENDING = "api/withdraw/getUserPendingWithdraw";
const std::string QUOTES = "api/withdraw/getWithdrawPriceQuotes";
const std::string REQUEST = "api/withdraw/requestWithdraw";
const std::string HISTORY = "api/withdraw/getWithdrawHistory";
const std::string WALLET = "0x52908400098527886E0F7030069857D2E4169EE7";

// Builds the page and the popup once per test and gives the endpoints a harmless standing answer:
// nothing pending, usable quotes, an empty history. A test overrides just what it needs. An answer
// given with AnswerOnce is used up first, and then the standing one applies again, which several
// tests use to let a second query turn out differently.
class WithdrawUIControllerTest : public WithdrawFixture {
protected:
    WithdrawUIControllerTest() {
        {
            // The inner braces end the build scope before the first frame runs.
            App::BuildScope scope(*app);
            Object* canvas = &Ui::CreateCanvas(*app, "Canvas")->object();
            screen = WithdrawScreen::Build(*app, canvas);
            popup = PopupManager::Build(*app, canvas);
        }
        app->AdvanceFrames(1);
        server.Answer(PENDING, NoPending());
        server.Answer(QUOTES, Quotes());
        server.Answer(HISTORY, History({}));
    }

    // The cash-out button, then frames until the page has settled.
    void Open() {
        screen->checkAndOpenWithdrawPanel();
        Settle();
    }
    // The history comes apart from the loader's requests: the page has settled once no transfer is out.
    void Settle() {
        // Both conditions are needed: the loader can be hidden while the history is still on its
        // way, and the extra frames let the page show what the last answer brought.
        Until([&] { return !Shown(screen->loader) && HttpClient::Instance().Pending() == 0; });
        app->AdvanceFrames(3);
    }
    // False for an empty reference too, and for an active object under an inactive parent. Tests
    // that work on a closed page therefore read activeSelf instead.
    static bool Shown(const Ref<Object>& o) { return o && o->activeInHierarchy(); }
    // An empty reference reads as an empty text, so a check against "" does not tell a missing
    // label from a blank one.
    static std::string TextOf(const Ref<Text>& t) { return t ? t->text : std::string(); }
    // Empty when no popup is up, so a title left over from a closed popup does not count.
    std::string PopupTitle() const { return popup->IsShown() ? popup->POPUP_TITLE->text : std::string(); }
    // Activates the section directly and skips the bar's toggle, so it does not close the other
    // ways as a tap would.
    void Expand(const Ref<Object>& expanded) { expanded->SetActive(true); }

    WithdrawUIController* screen = nullptr;
    PopupManager* popup = nullptr;
};

// Two refusals at the door: first without an account, then with an account whose sign-in is not
// active. The pending endpoint is never asked, which shows that both are decided on the client
// before any request for the page.
TEST_F(WithdrawUIControllerTest, AGuestAndAnUnconfirmedAccountDoNotGetIn) {
    screen->checkAndOpenWithdrawPanel();
    EXPECT_EQ(PopupTitle(), "Not allowed");
    EXPECT_EQ(popup->POPUP_BODY->text, "You must be logged in to access the Cash Out section!");
    EXPECT_FALSE(Shown(screen->entireWithdrawPage));
    SignIn("a@example.com", 50000);
    AccountManager::hasActiveSignIn = false;  // the start-up sign-in did not reach the server
    screen->checkAndOpenWithdrawPanel();
    EXPECT_EQ(PopupTitle(), "Not available");
    EXPECT_FALSE(Shown(screen->entireWithdrawPage));
    EXPECT_EQ(server.Count(PENDING), 0u);
}

// Tests both sides of the limit, 19,999 and 20,000 points. The second sign-in uses the same
// address, and the pending request already asked for at the first opening is not asked for again.
TEST_F(WithdrawUIControllerTest, TheWaysOpenAtTwentyThousandPoints) {
    SignIn("a@example.com", 19999);
    Open();
    EXPECT_TRUE(Shown(screen->withdrawNotAvailable));
    EXPECT_FALSE(Shown(screen->withdrawHeader));
    // No way is offered yet, so none is said to be closed for its fees.
    for (const Ref<Object>* fees : {&screen->feesToHighWarning, &screen->feesToHigh_Blockchain, &screen->feesToHigh_Coinbase,
                                    &screen->feesToHigh_PayPal})
        EXPECT_FALSE(Shown(*fees));
    EXPECT_EQ(TextOf(screen->withdrawNotAvailableText), "Cash outs open at 20,000 points");
    SignIn("a@example.com", 20000);
    Open();
    EXPECT_FALSE(Shown(screen->withdrawNotAvailable));
    EXPECT_TRUE(Shown(screen->withdrawHeader));
    EXPECT_TRUE(Shown(screen->coinbaseSection));
    EXPECT_TRUE(Shown(screen->paypalSection));
    EXPECT_TRUE(Shown(screen->blockchainSection));
    EXPECT_FALSE(Shown(screen->feesToHighWarning));
    EXPECT_EQ(server.Count(PENDING), 1u);  // asked once in the run
    // An open way's address field and its button lie apart.
    for (const Ref<Object>* way : {&screen->coinbaseSectionExpanded, &screen->paypalSectionExpanded}) {
        Expand(*way);
        // The section was activated a moment ago, so its children need a layout pass before their
        // rectangles mean anything.
        app->ui().Layout();
        const ScreenRect field = UiRect::Of((*way)->FindChild("Email"))->rect();
        const ScreenRect button = UiRect::Of((*way)->FindChild("SendButton"))->rect();
        EXPECT_TRUE(field.Intersect(button).Empty()) << (*way)->name;
    }
}

// Estimates from the decimal value: grouping ",", point ".", half away from zero; exactly one
// blockchain estimate, and the currency sent is the one shown.
TEST_F(WithdrawUIControllerTest, EstimatesAreFormattedFromTheDecimalAndTheShownCurrencyIsSent) {
    SignIn("a@example.com", 25000);
    // The last flag closes Coinbase: its section goes and its fee warning comes, yet its estimate
    // is still filled in. Being available and having a price are separate things.
    server.Answer(QUOTES, Quotes(true, true, false));
    Open();
    EXPECT_EQ(TextOf(screen->coinbaseEstimate), "\xE2\x89\x88 0.00012346 BTC");
    EXPECT_EQ(TextOf(screen->paypalEstimate), "\xE2\x89\x88 1,234.50 USD");
    EXPECT_EQ(TextOf(screen->blockchainETHEstimate), "\xE2\x89\x88 0.012346 ETH");
    EXPECT_EQ(TextOf(screen->blockchainUSDTEstimate), "\xE2\x89\x88 1,234.57 USDT");
    EXPECT_FALSE(Shown(screen->coinbaseSection));
    EXPECT_TRUE(Shown(screen->feesToHighWarning));
    EXPECT_TRUE(Shown(screen->feesToHigh_Coinbase));
    EXPECT_FALSE(Shown(screen->feesToHigh_PayPal));
    Expand(screen->blockchainSectionExpanded);
    // Comparing two booleans for inequality is an exclusive or: one of the two panels shows, not
    // both and not neither.
    EXPECT_NE(Shown(screen->blockchainETHEstimatePanel), Shown(screen->blockchainUSDTEstimatePanel));

    // A refusal keeps the player's balance and leaves nothing pending, so the loop can send a
    // second request from the same page.
    server.Answer(REQUEST, ServerStandIn::Failure("WITHDRAW.ERROR.ALREADYTOTHATWALLET"));
    const std::vector<std::pair<float, std::string>> cases = {{1, "USDT"}, {0, "ETH"}};
    for (const auto& [value, currency] : cases) {
        // Expanded again for each case, because the estimate panels count as shown only while the
        // section around them is active.
        Expand(screen->blockchainSectionExpanded);
        screen->ethToUsdtSlider->SetValue(value);
        EXPECT_EQ(Shown(screen->blockchainETHEstimatePanel), currency == "ETH");
        EXPECT_EQ(Shown(screen->blockchainUSDTEstimatePanel), currency == "USDT");
        screen->blockchainWallet->SetText(WALLET);
        screen->RequestBlockchainWithdraw();
        Settle();
        // The list holds both sends by the second pass, so the last entry is the one that belongs
        // to this case.
        const auto sent = server.Received(REQUEST);
        ASSERT_FALSE(sent.empty());
        EXPECT_NE(sent.back().body->find("\"Currency\":\"" + currency + "\""), std::string::npos) << *sent.back().body;
        EXPECT_EQ(PopupTitle(), "Oops..");
        popup->Action_OK();
    }
}

// Only the first wallet may reach the server. The counter goes from 0 to 1 there and must stay at
// 1 through the three bad wallets and the bad email. A wallet that was sent is cleared from its
// field even though the server refused it, while one stopped on the client stays for the player to
// correct.
TEST_F(WithdrawUIControllerTest, DestinationsAreCheckedBeforeAnyRequest) {
    SignIn("a@example.com", 25000);
    Open();
    struct Case {
        std::string wallet;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"0X52908400098527886E0F7030069857D2E4169EE7", true},  // all capitals, the prefix too
        {"0x52908400098527886E0F7030069857D2E4169EE", false},   // 39 digits
        {"0x52908400098527886E0F7030069857D2E4169EE71", false}, // 41 digits
        {"", false},
    };
    // The refusal for lack of funds leaves the ways on offer, so the following cases start from
    // the same page.
    server.Answer(REQUEST, ServerStandIn::Failure("WITHDRAW.ERROR.NOFUNDS"));
    std::size_t sent = 0;
    for (const Case& c : cases) {
        screen->blockchainWallet->SetText(c.wallet);
        screen->RequestBlockchainWithdraw();
        Settle();
        if (c.valid) {
            // The macro evaluates its arguments once, so the increment inside it is counted once
            // per valid wallet.
            EXPECT_EQ(server.Count(REQUEST), ++sent) << c.wallet;
            EXPECT_EQ(PopupTitle(), "Not enough funds");
            EXPECT_EQ(screen->blockchainWallet->text(), "");
        } else {
            EXPECT_EQ(server.Count(REQUEST), sent) << c.wallet;
            EXPECT_EQ(PopupTitle(), "Invalid data");
            EXPECT_EQ(popup->POPUP_BODY->text, "The wallet value must be non-empty and in a valid ERC20 wallet format.");
            EXPECT_EQ(screen->blockchainWallet->text(), c.wallet);  // the typed text stays
        }
        popup->Action_OK();
    }
    // The popup body is compared as well, since the title "Invalid data" is shared with the wallet
    // check.
    screen->paypalEmail->SetText("not an address");
    screen->RequestPayPalWithdraw();
    EXPECT_EQ(popup->POPUP_BODY->text, "The email value must be non-empty and in a valid email format.");
    EXPECT_EQ(server.Count(REQUEST), sent);
}

// A success zeroes the balance at once and shows the accepted request; later openings show it
// without asking the server.
TEST_F(WithdrawUIControllerTest, AnAcceptedRequestZeroesTheBalanceAndShowsThePendingPanel) {
    SignIn("a@example.com", 25000);
    // Counts the page's notice to the rest of the game; one accepted request must raise it exactly
    // once.
    int refreshed = 0;
    WithdrawUIController::OnWithdrawRequested += [&] { ++refreshed; };
    Open();
    RequestWithdrawResponse ok;
    ok.Succeeded = true;
    // The reply carries the accepted record, so the page can show the panel from it. That is why
    // the pending endpoint still counts 1 at the end, from the first opening.
    ok.withdrawData = Pending("Coinbase", "me@example.com");
    server.Answer(REQUEST, ServerStandIn::Record(ToJson(ok)));
    screen->coinbaseEmail->SetText("me@example.com");
    screen->RequestCoinbaseWithdraw();
    Settle();
    EXPECT_EQ(AccountManager::GetAccount()->GamePoints, 0);
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(Shown(screen->pendingSection));
    EXPECT_FALSE(Shown(screen->coinbaseSection));
    PendingWithdrawUIController& p = *screen->pendingWithdrawUIController;
    EXPECT_EQ(TextOf(p.typeText), "Coinbase");
    EXPECT_EQ(TextOf(p.amountText), "25,000 points");
    EXPECT_EQ(TextOf(p.dateText), "01/03/2024 12:00");
    EXPECT_EQ(TextOf(p.copyReceiverText), "Email");
    EXPECT_EQ(TextOf(p.copyTransactionText), "Transaction ID");
    EXPECT_TRUE(Shown(p.gradientCoinbase));
    EXPECT_FALSE(Shown(p.gradientBlockchain));
    // This record was made without a transaction, so there is nothing to copy and the button is
    // hidden.
    EXPECT_FALSE(Shown(p.transactionButton));
    p.CopyReceiver();
    EXPECT_EQ(Device::GetClipboard(), "me@example.com");
    // Closing and opening again shows the panel from the remembered request, with no new query.
    screen->entireWithdrawPage->SetActive(false);
    Open();
    EXPECT_TRUE(Shown(screen->pendingSection));
    EXPECT_EQ(server.Count(PENDING), 1u);
}

// Feeds records straight to the panel, with no sign-in and no server. The way is matched with its
// exact spelling: "paypal" in small letters is not taken for PayPal and gets the Blockchain
// wording, which serves as the fallback.
TEST_F(WithdrawUIControllerTest, ThePendingPanelFollowsItsWay) {
    struct Case {
        std::string way;
        std::string type, receiver, transaction;
    };
    const std::vector<Case> cases = {{"PayPal", "PayPal", "Email", "Transaction ID"},
                                     {"Blockchain", "Blockchain", "Wallet", "Transaction Hash"},
                                     {"paypal", "Blockchain", "Wallet", "Transaction Hash"}};
    PendingWithdrawUIController& p = *screen->pendingWithdrawUIController;
    for (const Case& c : cases) {
        p.SetPendingWithdrawUIData(Pending(c.way, WALLET, "0xfeed"));
        EXPECT_EQ(TextOf(p.typeText), c.type);
        EXPECT_EQ(TextOf(p.copyReceiverText), c.receiver);
        EXPECT_EQ(TextOf(p.copyTransactionText), c.transaction);
        // The page is closed here, so the button's own flag is read; Shown would be false because
        // of the parents.
        EXPECT_TRUE(p.transactionButton->activeSelf());
    }
    LogCapture log;
    // The panel still holds the last case of the loop, the fallback one, hence the words
    // "Transaction Hash" and "Wallet" in the toasts.
    p.CopyTransaction();
    EXPECT_EQ(Device::GetClipboard(), "0xfeed");
    EXPECT_TRUE(log.HasInfo("Transaction Hash copied"));  // the toast names what was copied
    p.CopyReceiver();
    EXPECT_TRUE(log.HasInfo("Wallet copied"));
    // No record at all hides the whole panel rather than showing it blank.
    p.SetPendingWithdrawUIData(std::nullopt);
    EXPECT_FALSE(p.object().activeSelf());
}

// A pending query that did not reach the server offers no way; the next opening asks again.
TEST_F(WithdrawUIControllerTest, AnUnansweredPendingQueryOffersNothingAndIsAskedAgain) {
    SignIn("a@example.com", 25000);
    // Without knowing whether a request is pending, offering a way could lead to a second
    // cash-out, so the page stops at the error.
    server.AnswerOnce(PENDING, ServerStandIn::NoAnswer());
    Open();
    EXPECT_EQ(PopupTitle(), "Connection error");
    EXPECT_FALSE(Shown(screen->withdrawHeader));
    EXPECT_FALSE(Shown(screen->coinbaseSection));
    // The flag stays false after a failed query, and that is what lets the next opening ask again.
    EXPECT_FALSE(screen->hasRequestedPendingWithdraw);
    popup->Action_OK();
    server.AnswerOnce(PENDING, PendingReply(Pending("PayPal", "me@example.com")));
    Open();
    EXPECT_TRUE(Shown(screen->pendingSection));
    EXPECT_FALSE(Shown(screen->paypalSection));
}

// A request without a verdict may have been taken: the pending request is asked for before any
// way is offered again, and nothing is sent twice on its own.
TEST_F(WithdrawUIControllerTest, ARequestWithoutAVerdictAsksForThePendingRequestFirst) {
    SignIn("a@example.com", 25000);
    Open();
    server.AnswerOnce(REQUEST, ServerStandIn::NoAnswer());
    // The server kept the request although its answer was lost. The pending query is the only way
    // for the client to learn this, and the balance goes to zero on the strength of it.
    server.AnswerOnce(PENDING, PendingReply(Pending("PayPal", "me@example.com")));
    screen->paypalEmail->SetText("me@example.com");
    screen->RequestPayPalWithdraw();
    Settle();
    EXPECT_EQ(server.Count(REQUEST), 1u);
    // One query from the opening and one after the lost answer.
    EXPECT_EQ(server.Count(PENDING), 2u);
    EXPECT_TRUE(Shown(screen->pendingSection));
    EXPECT_EQ(AccountManager::GetAccount()->GamePoints, 0);  // taken: the balance went with it

    // Not taken: the ways again, with the message, and the balance stays.
    SignIn("a@example.com", 25000);
    // Puts the page back by hand, since the first half left a pending request behind.
    // ShowWithdrawOptions offers the ways without a pending query, so the count is still 2 before
    // the next send and 3 after it.
    screen->userPendingWithdraw.reset();
    screen->ShowWithdrawOptions();
    Settle();
    // An empty reply is no verdict either. This time the pending query falls back to the standing
    // answer, nothing pending, which means that the request was not taken.
    server.AnswerOnce(REQUEST, ServerStandIn::Empty());
    screen->paypalEmail->SetText("me@example.com");
    screen->RequestPayPalWithdraw();
    Settle();
    EXPECT_EQ(server.Count(PENDING), 3u);
    EXPECT_TRUE(Shown(screen->paypalSection));
    EXPECT_EQ(PopupTitle(), "An error occurred");
    EXPECT_EQ(AccountManager::GetAccount()->GamePoints, 25000);
}

// The verdict is clear here but the record is missing from the reply. The balance goes to zero,
// and one more pending query fetches the record for the panel, this time with a transaction and so
// with its button.
TEST_F(WithdrawUIControllerTest, AnAcceptedRequestWithoutItsRecordIsAskedFor) {
    SignIn("a@example.com", 25000);
    Open();
    RequestWithdrawResponse ok;
    ok.Succeeded = true;
    server.AnswerOnce(REQUEST, ServerStandIn::Record(ToJson(ok)));
    server.AnswerOnce(PENDING, PendingReply(Pending("Blockchain", WALLET, "0xbeef")));
    screen->blockchainWallet->SetText(WALLET);
    screen->RequestBlockchainWithdraw();
    Settle();
    EXPECT_EQ(AccountManager::GetAccount()->GamePoints, 0);
    EXPECT_EQ(server.Count(PENDING), 2u);
    EXPECT_TRUE(Shown(screen->pendingSection));
    EXPECT_TRUE(Shown(screen->pendingWithdrawUIController->transactionButton));
}

// Missing, zero or stale quotes show no estimate and send nothing.
TEST_F(WithdrawUIControllerTest, QuotesThatAreMissingZeroOrStaleSendNothing) {
    SignIn("a@example.com", 25000);
    // The first query for quotes fails; the next one gets the standing answer. With no quotes,
    // PayPal counts as closed for its fees.
    server.AnswerOnce(QUOTES, ServerStandIn::FailureWithoutCode());
    Open();
    EXPECT_EQ(TextOf(screen->paypalEstimate), "");
    EXPECT_FALSE(Shown(screen->paypalSection));
    EXPECT_TRUE(Shown(screen->feesToHigh_PayPal));
    // Calls the request although its section is hidden, to show that the request itself checks the
    // quotes and does not rely on the button being out of reach.
    screen->paypalEmail->SetText("me@example.com");
    screen->RequestPayPalWithdraw();
    Settle();
    EXPECT_EQ(server.Count(REQUEST), 0u);
    EXPECT_EQ(server.Count(QUOTES), 2u);  // refreshed instead
    EXPECT_EQ(TextOf(screen->paypalEstimate), "\xE2\x89\x88 1,234.50 USD");

    // Stale: the send refreshes the quotes and waits for the player to look at them.
    WallClock::SetUtcNow(NOON + TimeSpan::FromMinutes(6));
    // The flags say that the ways are open while the prices keep their zero defaults, so a flag
    // alone must not be enough to send.
    WithdrawPriceResponse zero;
    zero.Succeeded = true;
    zero.isPaypalAvailable = zero.isCoinbaseAvailable = zero.isBlockchainAvailable = true;
    // The third query brings the zero quotes. The send that asked for them stops there, and the
    // next send finds a fresh price of zero and stops as well.
    server.AnswerOnce(QUOTES, ServerStandIn::Record(ToJson(zero)));
    screen->RequestPayPalWithdraw();
    Settle();
    EXPECT_EQ(server.Count(REQUEST), 0u);
    EXPECT_EQ(server.Count(QUOTES), 3u);
    // Zero: no estimate, and still nothing sent.
    EXPECT_EQ(TextOf(screen->paypalEstimate), "");
    screen->RequestPayPalWithdraw();
    Settle();
    EXPECT_EQ(server.Count(REQUEST), 0u);
    // Nothing was sent in the whole test, so the typed address is still in its field for another
    // try.
    EXPECT_EQ(screen->paypalEmail->text(), "me@example.com");
}

TEST_F(WithdrawUIControllerTest, TheHistoryIsLoadedOnceWithItsRows) {
    SignIn("a@example.com", 25000);
    // Vibration is switched on and its controller put into the scene so that the copy button's tap
    // feedback can be counted at the end.
    GameManager::Vibration(true);
    {
        App::BuildScope scope(*app);
        app->CreateObject("Switches")->AddComponent<HapticAndSoundController>();
    }
    server.Answer(HISTORY, History({Row("Coinbase", "BTC", "0.000123456789", true, "cb-1"),
                                    Row("PayPal", "USD", "1234.5", false), Row("Blockchain", "ETH", "0.0123455", true),
                                    Row("Blockchain", "USDT", "1234.565", true)}));
    // Opened and closed without waiting, so the history request of this opening is still out when
    // the page opens again. The flag for a request already made keeps the rows from being added
    // twice.
    screen->checkAndOpenWithdrawPanel();
    screen->entireWithdrawPage->SetActive(false);
    Open();  // a second opening while the first answer is out adds nothing
    ASSERT_EQ(screen->withdrawHistoryObjects.size(), 4u);
    EXPECT_EQ(server.Count(HISTORY), 1u);
    EXPECT_TRUE(Shown(screen->historySectionHeader));
    std::vector<std::string> amounts;
    for (const Ref<Object>& row : screen->withdrawHistoryObjects)
        amounts.push_back(row->GetComponent<WithdrawHistoryItemUIController>()->amountText->text);
    EXPECT_EQ(amounts, (std::vector<std::string>{"0.00012346 BTC", "1,234.50 USD", "0.012346 ETH", "1,234.57 USDT"}));
    auto* first = screen->withdrawHistoryObjects[0]->GetComponent<WithdrawHistoryItemUIController>();
    EXPECT_TRUE(first->typeCoinbase->activeSelf());
    EXPECT_FALSE(first->typeBlockchain->activeSelf());
    EXPECT_TRUE(first->statusCompleted->activeSelf());
    auto* second = screen->withdrawHistoryObjects[1]->GetComponent<WithdrawHistoryItemUIController>();
    // A row built with false as its completed flag shows the failed mark.
    EXPECT_TRUE(second->statusFailed->activeSelf());
    first->CopyTransactionId();
    EXPECT_EQ(Device::GetClipboard(), "cb-1");
    EXPECT_EQ(headless->vibrations.size(), 1u);  // the tap feedback of the scene's switches
}

// The next player on the device sees nothing of the last one: not the pending request, not the
// quotes, not the history, not an answer that arrives after the sign-out.
TEST_F(WithdrawUIControllerTest, ASignOutClearsEverythingOfThePlayerWhoLeft) {
    SignIn("a@example.com", 25000);
    server.AnswerOnce(PENDING, PendingReply(Pending("PayPal", "a@example.com")));
    server.AnswerOnce(HISTORY, History({Row("PayPal", "USD", "10", true)}));
    Open();
    ASSERT_TRUE(Shown(screen->pendingSection));
    // The history is a request of its own, which may answer after the page has settled.
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return screen->withdrawHistoryObjects.size() == 1u; }));
    // A reference taken before the sign-out; it turns false once the row is destroyed, so it shows
    // that the row is gone and not just dropped from the list.
    const Ref<Object> oldRow = screen->withdrawHistoryObjects[0];
    // An answer on its way for the first player...
    server.Hold(HISTORY);
    // Clearing the flag by hand lets the history be loaded a second time while the first player is
    // still signed in.
    screen->hasRequestedWithdrawHistory = false;
    server.AnswerOnce(HISTORY, History({Row("PayPal", "USD", "11", true)}));
    screen->LoadWithdrawHistory();
    // The request must have arrived before the sign-out. Otherwise there would be no answer under
    // way, and the check for a late one would pass without testing it.
    RunFramesUntil(*app, [&] { return server.Count(HISTORY) == 2; });
    AccountManager::RemoveAccount();
    AuthController::OnAccountSignedOut.Invoke();
    // From here the answer is followed step by step: sent by the server, received by the client,
    // then a few frames for the page to act on it. Checking sooner would find an empty list even
    // if the late row were still to be added.
    server.Release(HISTORY);
    RunFramesUntil(*app, [&] { return server.Answered(HISTORY) == 2; });
    // The answer reaches the client and is dropped.
    RunFramesUntil(*app, [] { return HttpClient::Instance().Pending() == 0; });
    app->AdvanceFrames(3);
    EXPECT_TRUE(screen->withdrawHistoryObjects.empty());
    EXPECT_FALSE(oldRow);
    EXPECT_FALSE(screen->userPendingWithdraw.has_value());
    EXPECT_FALSE(screen->hasRequestedPendingWithdraw);
    // Quotes depend on the balance of the player who asked, so the cache goes with that player.
    EXPECT_EQ(WithdrawPriceQuotesCache::instance(), nullptr);
    EXPECT_FALSE(Shown(screen->entireWithdrawPage));

    SignIn("b@example.com", 30000);
    server.AnswerOnce(HISTORY, History({Row("Coinbase", "BTC", "0.5", true)}));
    Open();
    EXPECT_FALSE(Shown(screen->pendingSection));
    EXPECT_TRUE(Shown(screen->coinbaseSection));
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return screen->withdrawHistoryObjects.size() == 1u; }));
    EXPECT_EQ(screen->withdrawHistoryObjects[0]->GetComponent<WithdrawHistoryItemUIController>()->amountText->text,
              "0.50000000 BTC");
    // Two pending queries, one for each player. The single query for quotes belongs to the second:
    // the first had a request pending, so no way was offered and no price was needed.
    EXPECT_EQ(server.Count(PENDING), 2u);
    EXPECT_EQ(server.Count(QUOTES), 1u);
}

// The minimum is the server's: the figure its quotes name decides, and the page shows it.
TEST_F(WithdrawUIControllerTest, TheMinimumIsTheServersFigure) {
    struct Case {
        const char* name;
        int serverMinimum;  // 0: the server names none
        int points;
        bool offered;
        const char* text;
    };
    const Case cases[] = {
        {"raised above the balance", 30000, 25000, false, "Cash outs open at 30,000 points"},
        {"lowered below the default", 5000, 6000, true, ""},
        {"none named: the default", 0, 19999, false, "Cash outs open at 20,000 points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithdrawPriceResponse r;
        r.Succeeded = true;
        r.CreditsToUSDPaypal = *Decimal::Parse("12.5");
        r.isBlockchainAvailable = r.isPaypalAvailable = r.isCoinbaseAvailable = true;
        r.MinWithdrawPoints = c.serverMinimum;
        // Without this the quotes of the case before would still be fresh, and the new minimum
        // would not be fetched.
        WithdrawPriceQuotesCache::instance().reset();
        server.Answer(QUOTES, ServerStandIn::Record(ToJson(r)));
        SignIn("a@example.com", c.points);
        screen->userPendingWithdraw.reset();
        // Marks the pending query as done with nothing found, so each case goes on to the quotes
        // without it.
        screen->hasRequestedPendingWithdraw = true;
        Open();
        EXPECT_EQ(Shown(screen->paypalSection), c.offered);
        EXPECT_EQ(Shown(screen->withdrawNotAvailable), !c.offered);
        // The text is compared only while the notice shows; the case that offers the ways has none
        // to check.
        if (!c.offered) {
            EXPECT_EQ(TextOf(screen->withdrawNotAvailableText), c.text);
        }
    }
}

// The history comes a page at a time with its total; MORE brings the older rows until all show.
TEST_F(WithdrawUIControllerTest, TheHistoryPagesThroughEveryCashOut) {
    // 100 points are far below the minimum, which does not keep the player from reading the
    // history.
    SignIn("a@example.com", 100);
    // Five rows more than one page, so the second page is a partial one. With the expected total
    // of 25, a page holds 20.
    const int total = WithdrawUIController::HISTORY_PAGE_SIZE + 5;
    auto page = [&](int rows) {
        WithdrawHistoryResponse r;
        // Both replies name the same full total, whatever number of rows they carry; the page
        // compares that total with the rows it has to decide on the MORE button.
        r.Succeeded = true;
        r.TotalWithdraws = total;
        r.Withdraws = std::vector<WithdrawData>(static_cast<std::size_t>(rows), Row("PayPal", "USD", "1.5", true));
        return ServerStandIn::Record(ToJson(r));
    };
    server.AnswerOnce(HISTORY, page(WithdrawUIController::HISTORY_PAGE_SIZE));
    server.AnswerOnce(HISTORY, page(5));
    Open();
    EXPECT_EQ(screen->withdrawHistoryObjects.size(), static_cast<std::size_t>(WithdrawUIController::HISTORY_PAGE_SIZE));
    EXPECT_EQ(TextOf(screen->historyTotalText), "25 cash outs");
    ASSERT_TRUE(Shown(screen->historyMoreButton));
    // Below the last row.
    EXPECT_EQ(screen->withdrawItemListRoot->transform().children().back(), screen->historyMoreButton.get());
    screen->LoadMoreWithdrawHistory();
    // If this tap were not ignored, a third history request would be counted below, or the same
    // page would be added twice.
    screen->LoadMoreWithdrawHistory();  // a second tap while the page is out asks nothing more
    Settle();
    EXPECT_EQ(screen->withdrawHistoryObjects.size(), static_cast<std::size_t>(total));
    EXPECT_FALSE(Shown(screen->historyMoreButton));
    const auto asked = server.Received(HISTORY);
    ASSERT_EQ(asked.size(), 2u);
    // Pages count from zero, and the size is the same in both requests, since a changed size would
    // shift where the second page starts.
    EXPECT_EQ(asked[0].query, "page=0&pageSize=" + std::to_string(WithdrawUIController::HISTORY_PAGE_SIZE));
    EXPECT_EQ(asked[1].query, "page=1&pageSize=" + std::to_string(WithdrawUIController::HISTORY_PAGE_SIZE));
}

// A request the operator finished stops showing as pending when the page is opened a minute
// later; sooner, nothing is asked again.
TEST_F(WithdrawUIControllerTest, OpeningAMinuteLaterAsksForThePendingRequestAndTheHistoryAgain) {
    // With no points left, the page shows the notice instead of the ways as soon as the pending
    // request is gone.
    SignIn("a@example.com", 0);
    // Used up by the first opening; the next pending query gets the standing answer, which stands
    // for a request the operator has finished.
    server.AnswerOnce(PENDING, PendingReply(Pending("PayPal", "me@example.com")));
    Open();
    EXPECT_TRUE(Shown(screen->pendingSection));
    server.AnswerOnce(HISTORY, History({Row("PayPal", "USD", "25", true)}));
    // 59 and 61 seconds lie on either side of the minute. The first opening in between changes
    // nothing, and the second asks again.
    WallClock::SetUtcNow(NOON.AddSeconds(59));
    Open();
    EXPECT_EQ(server.Count(PENDING), 1u);
    EXPECT_TRUE(Shown(screen->pendingSection));
    WallClock::SetUtcNow(NOON.AddSeconds(61));
    Open();
    EXPECT_EQ(server.Count(PENDING), 2u);
    EXPECT_FALSE(Shown(screen->pendingSection));
    EXPECT_TRUE(Shown(screen->withdrawNotAvailable));
    // The first history answer was empty, so this one row can only come from a new history query.
    EXPECT_EQ(screen->withdrawHistoryObjects.size(), 1u);
}

// Crypto amounts keep their first three significant digits, however small; dollars stay at cents.
TEST_F(WithdrawUIControllerTest, CryptoAmountsKeepTheDigitsThatMatter) {
    // The number of decimals is the least that is shown; crypto gets more when the value is small.
    // In 0.00000955 the first digit that counts is at place 6, so three of them need 8 places. In
    // 0.0000000123 it is at place 8, which gives 10 places. In 0.0123455 three digits end at place
    // 4, so the usual six are enough. Zero has no such digit and keeps six places.
    const struct {
        const char* value;
        int decimals;
        bool crypto;
        const char* text;
    } cases[] = {
        {"0.00000955", 6, true, "0.00000955"},     // not "0.000010"
        {"0.0000000123", 8, true, "0.0000000123"}, // not "0.00000001"
        {"0.0123455", 6, true, "0.012346"},        // enough places already
        {"1234.5", 6, true, "1,234.500000"},
        {"0.004", 2, false, "0.00"},  // dollars: cents
        {"0", 6, true, "0.000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatPayout(*Decimal::Parse(c.value), c.decimals, c.crypto), c.text) << c.value;

    SignIn("a@example.com", 25000);
    WithdrawPriceResponse r;
    r.Succeeded = true;
    r.CreditsToETH = *Decimal::Parse("0.00000955");
    // The same rule through the page: the first digit that counts is at place 7, so nine places
    // are shown instead of the usual eight.
    r.CreditsToBTC = *Decimal::Parse("0.000000321");
    // USDT is treated as dollars, so 0.025 is cut to cents and rounds up to 0.03.
    r.CreditsToUSDT = *Decimal::Parse("0.025");
    r.isBlockchainAvailable = r.isCoinbaseAvailable = r.isPaypalAvailable = true;
    server.Answer(QUOTES, ServerStandIn::Record(ToJson(r)));
    server.Answer(HISTORY, History({Row("Blockchain", "ETH", "0.00000955", true)}));
    Open();
    EXPECT_EQ(TextOf(screen->blockchainETHEstimate), "\xE2\x89\x88 0.00000955 ETH");
    EXPECT_EQ(TextOf(screen->coinbaseEstimate), "\xE2\x89\x88 0.000000321 BTC");
    EXPECT_EQ(TextOf(screen->blockchainUSDTEstimate), "\xE2\x89\x88 0.03 USDT");
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return screen->withdrawHistoryObjects.size() == 1u; }));
    EXPECT_EQ(screen->withdrawHistoryObjects[0]->GetComponent<WithdrawHistoryItemUIController>()->amountText->text,
              "0.00000955 ETH");
}

// Opening a way's bar closes the others; opening it again closes it.
TEST_F(WithdrawUIControllerTest, OneWayIsOpenAtATime) {
    SignIn("a@example.com", 25000);
    Open();
    // Both arrays hold the ways in the same order, because an index picks the bar to tap and also
    // the section expected to open.
    const Ref<Object>* ways[] = {&screen->coinbaseSectionExpanded, &screen->paypalSectionExpanded,
                                 &screen->blockchainSectionExpanded};
    const Ref<Object>* bars[] = {&screen->coinbaseSection, &screen->paypalSection, &screen->blockchainSection};
    auto tapBar = [&](int i) {
        app->AdvanceFrames(1);
        // A real tap at the toggle's place on the screen. The place is read anew each time, since
        // a section that opens or closes can move the bars.
        headless->Tap(UiRect::Of((*bars[i])->FindChild("Toggle"))->ScreenCenter());
        app->AdvanceFrames(2);
    };
    // The first tap opens a way with all closed, and the next two open one while another is open.
    // The loop ends with way 1 open, which the tap after it closes.
    for (int open : {0, 2, 1}) {
        tapBar(open);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Shown(*ways[i]), i == open) << "opened " << open << ", way " << i;
    }
    tapBar(1);
    for (const Ref<Object>* way : ways) EXPECT_FALSE(Shown(*way));
}

// The page shows the balance and how far it is from the minimum, and follows an award or a
// cash-out while it is open.
TEST_F(WithdrawUIControllerTest, TheBalanceAndTheWayToTheMinimumFollowThePlayer) {
    // 7,650 points are missing from 12,350 to 20,000, and the bar is filled to 12,350 / 20,000 =
    // 0.6175.
    SignIn("a@example.com", 12350);
    Open();
    EXPECT_EQ(TextOf(screen->balanceText), "12,350 points");
    EXPECT_EQ(TextOf(screen->toMinimumText), "7,650 points more to cash out");
    EXPECT_FLOAT_EQ(screen->toMinimumBar->fillAmount, 12350.0f / 20000.0f);
    EXPECT_TRUE(Shown(screen->withdrawNotAvailable));

    // An award answered by the server while the page shows.
    std::optional<User> account = AccountManager::GetAccount();
    account->GamePoints = 28650;
    AccountManager::UpdateAccount(account, std::nullopt);
    Settle();
    EXPECT_EQ(TextOf(screen->balanceText), "28,650 points");
    EXPECT_EQ(TextOf(screen->toMinimumText), "You can cash out your balance now");
    EXPECT_FALSE(Shown(screen->withdrawNotAvailable));
    EXPECT_TRUE(Shown(screen->paypalSection));

    // The accepted request takes the balance to zero. That is below the minimum, so the page has
    // two things it could show, and the pending panel wins.
    RequestWithdrawResponse ok;
    ok.Succeeded = true;
    ok.withdrawData = Pending("PayPal", "me@example.com");
    server.Answer(REQUEST, ServerStandIn::Record(ToJson(ok)));
    screen->paypalEmail->SetText("me@example.com");
    screen->RequestPayPalWithdraw();
    Settle();
    EXPECT_EQ(TextOf(screen->balanceText), "0 points");
    EXPECT_TRUE(Shown(screen->pendingSection));
    EXPECT_FALSE(Shown(screen->withdrawNotAvailable));  // the pending request stays in view
}

// "No cash outs yet" would contradict a pending request above it, whichever answer comes first.
TEST_F(WithdrawUIControllerTest, NoCashOutsYetNeverShowsUnderAPendingRequest) {
    SignIn("a@example.com", 0);
    // Holds back the pending answer so that the empty history comes first, the order in which the
    // page could say too early that there are no cash-outs.
    server.Hold(PENDING);
    server.AnswerOnce(PENDING, PendingReply(Pending("PayPal", "me@example.com")));
    screen->checkAndOpenWithdrawPanel();
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return server.Answered(HISTORY) == 1; }));
    // Time for the page to work through the history answer before the pending one is let go.
    app->AdvanceFrames(5);
    server.Release(PENDING);
    Settle();
    ASSERT_TRUE(Shown(screen->pendingSection));
    EXPECT_FALSE(Shown(screen->historyNoWithdraws));

    // Without a pending request the empty history says so.
    AccountManager::RemoveAccount();
    AuthController::OnAccountSignedOut.Invoke();
    SignIn("b@example.com", 0);
    Open();
    EXPECT_FALSE(Shown(screen->pendingSection));
    EXPECT_TRUE(Shown(screen->historyNoWithdraws));
}

// Where a draw command's ink lies in window pixels (origin top-left): a text's glyphs (one em
// high) at its alignment, anything else its rectangle.
ScreenRect InkOf(const DrawCommand& c) {
    if (c.kind != DrawCommand::Kind::Text) return {c.center - c.size * 0.5f, c.center + c.size * 0.5f};
    // The width comes from the font, not from the command's size, which is the whole text box and
    // would report overlaps where no glyph is drawn.
    const float w = Fonts::Measure(c.text, c.fontSize, c.bold, c.face).x;
    // For a box centred at 100 and 80 wide with a text of 30, the ink starts at 60 when aligned
    // left, at 110 when aligned right and at 85 when centred.
    const float left = c.align == TextAlign::Left    ? c.center.x - c.size.x / 2
                       : c.align == TextAlign::Right ? c.center.x + c.size.x / 2 - w
                                                     : c.center.x - w / 2;
    const float em = static_cast<float>(c.fontSize);
    return {{left, c.center.y - em / 2}, {left + w, c.center.y + em / 2}};
}

// Rows of the history and the pending panel at the three window shapes and the smallest window:
// every part is drawn inside its block and apart from the others, every label inside its button.
TEST_F(WithdrawUIControllerTest, HistoryRowsAndThePendingPanelLieApartAtEveryWindowShape) {
    SignIn("a@example.com", 0);
    // The record has a transaction, so the panel shows both of its buttons and both can be
    // measured.
    server.Answer(PENDING, PendingReply(Pending("Blockchain", WALLET, "0xfeed")));
    server.Answer(HISTORY, History({Row("Blockchain", "ETH", "12345.678901", true, "0xbeef"),
                                    Row("Coinbase", "BTC", "0.000123456789", false, "cb-1"),
                                    Row("PayPal", "USD", "1234.5", true, "pp-1")}));
    Open();
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return screen->withdrawHistoryObjects.size() == 3u; }));
    // Gives the three rows the same long date, so the room it takes does not depend on the
    // fixture's data.
    for (const Ref<Object>& row : screen->withdrawHistoryObjects)
        row->GetComponent<WithdrawHistoryItemUIController>()->date->SetText("2026-01-31 12:00 UTC");
    auto* scroll = screen->withdrawRootContentPanel->GetComponent<ScrollView>();
    const struct {
        int width, height;
    } sizes[] = {{450, 800}, {900, 600}, {300, 1000}, {240, 400}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        headless->SetScreenSize(size.width, size.height);
        const float H = static_cast<float>(size.height);
        // Layout rectangles have their origin at the bottom left, draw commands at the top left.
        // In a window 800 high, a rectangle from 700 to 760 becomes 40 to 100; the two edges swap,
        // so the minimum stays the smaller one.
        auto toDraw = [H](const ScreenRect& r) { return ScreenRect{{r.min.x, H - r.max.y}, {r.max.x, H - r.min.y}}; };
        // Scrolls the block to the top of the view and lays out; the block's rectangle, top-left origin.
        auto bringUp = [&](Object* block) {
            // Starts from offset zero so that the distance is measured from the same place for
            // each block. The first layout also takes in the new window size, and the second
            // applies the offset.
            scroll->SetScrollOffset({0, 0});
            app->ui().Layout();
            const UiRect* content = scroll->content.get();
            // The rectangles are in window pixels and the offset is in content units, hence the
            // division. A block 300 pixels below the content's top at a scale of 0.5 needs an
            // offset of 600.
            const float offset = (content->rect().max.y - UiRect::Of(block)->rect().max.y) / content->scale().y;
            scroll->SetScrollOffset({0, offset});
            app->ui().Layout();
            return toDraw(UiRect::Of(block)->rect());
        };
        auto inkOfText = [&](const Text& t, const ScreenRect& block, const DrawList& list) {
            const ScreenRect box = toDraw(UiRect::Of(&t.object())->rect());
            for (const DrawCommand& c : list)
                if (c.kind == DrawCommand::Kind::Text && c.text == t.text && box.Contains(c.center) && block.Contains(c.center))
                    return InkOf(c);
            // A label that was not drawn counts as a failure, but the test goes on with an empty
            // rectangle, so one missing text does not hide the findings for the others.
            ADD_FAILURE() << "\"" << t.text << "\" is not drawn";
            return ScreenRect{};
        };
        auto inside = [](const ScreenRect& inner, const ScreenRect& outer) {
            // Half a pixel of tolerance on each side absorbs rounding in the layout.
            return inner.min.x >= outer.min.x - 0.5f && inner.max.x <= outer.max.x + 0.5f && inner.min.y >= outer.min.y - 0.5f &&
                   inner.max.y <= outer.max.y + 0.5f;
        };
        struct Part {
            std::string name;
            ScreenRect ink;
        };
        auto apart = [&](const std::vector<Part>& parts, const ScreenRect& block) {
            for (std::size_t i = 0; i < parts.size(); ++i) {
                EXPECT_TRUE(inside(parts[i].ink, block)) << parts[i].name << " leaves its block";
                // Starting after i compares each pair once and never a part with itself.
                for (std::size_t j = i + 1; j < parts.size(); ++j)
                    EXPECT_TRUE(parts[i].ink.Intersect(parts[j].ink).Empty()) << parts[i].name << " over " << parts[j].name;
            }
        };
        // A button and its labels: the labels inside it; the button is the part.
        auto button = [&](Object* b, const std::vector<const Text*>& labels, const ScreenRect& block, const DrawList& list) {
            const ScreenRect rect = toDraw(UiRect::Of(b)->rect());
            // The label is checked against the button, and then the whole button stands for it, so
            // nothing else may lie over the button's empty area either.
            for (const Text* label : labels) EXPECT_TRUE(inside(inkOfText(*label, block, list), rect)) << label->text << " leaves its button";
            return Part{b->name, rect};
        };

        for (const Ref<Object>& rowRef : screen->withdrawHistoryObjects) {
            auto* row = rowRef->GetComponent<WithdrawHistoryItemUIController>();
            // The block has to be in view before the draw commands are collected, because their
            // positions follow the scroll offset.
            const ScreenRect block = bringUp(&row->object());
            DrawList list;
            app->ui().AppendDrawCommands(list);
            // Picks the mark that is active on this row; PayPal is what remains when neither of
            // the other two is.
            Object* mark = row->typeBlockchain->activeSelf() ? row->typeBlockchain.get()
                           : row->typeCoinbase->activeSelf() ? row->typeCoinbase.get()
                                                             : row->typePaypal.get();
            const Text* status = (row->statusCompleted->activeSelf() ? row->statusCompleted : row->statusFailed)->GetComponent<Text>();
            Object* copy = row->copyTransactionButton.get();
            SCOPED_TRACE(row->amountText->text);
            apart({button(mark, {mark->FindChild("Name")->GetComponent<Text>()}, block, list),
                   {"status", inkOfText(*status, block, list)},
                   {"amount", inkOfText(*row->amountText, block, list)},
                   {"date", inkOfText(*row->date, block, list)},
                   button(copy, {copy->FindChild("Label")->GetComponent<Text>()}, block, list)},
                  block);
        }

        PendingWithdrawUIController& p = *screen->pendingWithdrawUIController;
        const ScreenRect block = bringUp(screen->pendingSection.get());
        DrawList list;
        app->ui().AppendDrawCommands(list);
        // The receiver's button is reached from its label, as the label's parent.
        Object* receiver = p.copyReceiverText->object().transform().parent();
        // The pending request is a Blockchain one, so this is the coloured strip that shows.
        Object* strip = p.gradientBlockchain.get();
        const ScreenRect stripRect = toDraw(UiRect::Of(strip)->rect());
        const ScreenRect title = inkOfText(*p.typeText, block, list);
        // The title lies on the strip by design, so it is checked against the strip here and left
        // out of the parts that must not overlap.
        EXPECT_TRUE(inside(title, stripRect)) << "the title straddles its strip";
        apart({{"strip", stripRect},
               {"status", inkOfText(*p.object().FindChild("Status")->GetComponent<Text>(), block, list)},
               {"amount", inkOfText(*p.amountText, block, list)},
               {"date", inkOfText(*p.dateText, block, list)},
               button(receiver, {p.copyReceiverText.get(), receiver->FindChild("Copy")->GetComponent<Text>()}, block, list),
               button(p.transactionButton.get(),
                      {p.copyTransactionText.get(), p.transactionButton->FindChild("Copy")->GetComponent<Text>()}, block, list)},
              block);
    }
}

} // namespace
} // namespace skewer::testing
