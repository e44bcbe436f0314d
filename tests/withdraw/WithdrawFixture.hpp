/*
 * Shared base for the cash-out tests: it puts the process-wide state in place, offers builders for
 * scripted server replies, and runs the app until a result arrives. A test queues replies on the
 * server, starts a call and then waits with Until, since results come while frames run. The time
 * stands at NOON until a test changes it. Setup and teardown depend on order, both in the
 * destructor and among the members.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "economy/AccountManager.hpp"
#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "types/Config.hpp"
#include "types/Statics.hpp"
#include "types/WallClock.hpp"
#include "protocol/WithdrawRecords.hpp"
#include "shell/PopupManager.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/TestSupport.hpp"
#include "support/Frames.hpp"
#include "support/IsolatedConfig.hpp"
#include "support/ServerStandIn.hpp"

namespace skewer::testing {

// A preference store on a real file, the pass phrase, the scriptable game server on loopback (a
// one-second timeout for replies that never come) and a headless app.
class WithdrawFixture : public ::testing::Test {
protected:
    // The members are built before this body runs, so the app already exists when the preferences
    // open and the clock is set.
    WithdrawFixture() {
        StringCipher::passPhrase = "Withdraw0test1phrase2eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee";
        // A fatal gtest assertion cannot be used in a constructor, and going on without a store
        // would make the tests meaningless, so the process stops.
        if (!Prefs::Open(dir.File("prefs.db"))) std::abort();
        Config::Set("request_timeout", "1");
        WallClock::SetUtcNow(NOON);
    }
    ~WithdrawFixture() override {
        // The app goes first, while the statics and the preference store that its objects may
        // still use are in place. The pass phrase is static, so it is cleared for whatever runs
        // next.
        app.reset();
        Statics::ResetAll();
        Prefs::Close();
        StringCipher::passPhrase.clear();
    }

    // A signed-in player confirmed by the server in this run.
    static void SignIn(const std::string& email, int gamePoints) {
        User account;
        account.Email = email;
        account.GamePoints = gamePoints;
        account.gameData = GameUserData{20, 4, DateTime{2024, 3, 1, 18, 0, 0, DateTimeKind::Utc}};
        AccountManager::saveLocalAccountData(account);
        AccountManager::hasActiveSignIn = true;
    }

    // Two amounts lie on rounding ties, 1234.565 at two decimals and 0.0123455 at six, so text
    // made from them reveals the rounding rule. The flags switch off one way at a time without
    // changing the amounts.
    static ServerStandIn::Reply Quotes(bool blockchain = true, bool paypal = true, bool coinbase = true) {
        WithdrawPriceResponse r;
        r.Succeeded = true;
        r.CreditsToETH = *Decimal::Parse("0.0123455");
        r.CreditsToUSDT = *Decimal::Parse("1234.565");
        r.CreditsToBTC = *Decimal::Parse("0.000123456789");
        r.CreditsToUSDPaypal = *Decimal::Parse("1234.5");
        r.isBlockchainAvailable = blockchain;
        r.isPaypalAvailable = paypal;
        r.isCoinbaseAvailable = coinbase;
        return ServerStandIn::Record(ToJson(r));
    }
    static WithdrawPendingDTO Pending(const std::string& way, const std::string& destination,
                                      const std::string& transaction = "") {
        WithdrawPendingDTO p;
        p.TotalCredits = 25000;
        p.WithdrawType = way;
        p.WalletAddressOrEmail = destination;
        p.TransactionID = transaction;
        p.Date = "01/03/2024 12:00";
        // Just Coinbase gets BTC; PayPal gets ETH like Blockchain, so a test that cares about the
        // currency must set Type itself.
        p.Type = way == "Coinbase" ? "BTC" : "ETH";
        return p;
    }
    // This is an answer from the server, not silence, so the caller still counts the server as
    // reached.
    static ServerStandIn::Reply NoPending() { return ServerStandIn::FailureWithoutCode(); }
    static ServerStandIn::Reply PendingReply(const WithdrawPendingDTO& p) {
        PendingWithdrawResponse r;
        r.Succeeded = true;
        r.pendingWithdraw = p;
        return ServerStandIn::Record(ToJson(r));
    }
    static ServerStandIn::Reply History(std::vector<WithdrawData> rows) {
        WithdrawHistoryResponse r;
        r.Succeeded = true;
        // The count must be taken before the rows are moved away on the next line.
        r.TotalWithdraws = static_cast<int>(rows.size());
        r.Withdraws = std::move(rows);
        return ServerStandIn::Record(ToJson(r));
    }
    static WithdrawData Row(const std::string& way, const std::string& type, const std::string& payout, bool ok,
                            const std::string& transaction = "tx") {
        WithdrawData d;
        d.WithdrawType = way;
        d.Type = type;
        // The payout has to be valid decimal text, because the parsed optional is read without a
        // check.
        d.Payout = *Decimal::Parse(payout);
        d.isSucceded = ok;
        d.TransactionID = transaction;
        d.Date = "29/02/2024";
        return d;
    }

    // The three further frames run even if the wait failed; they let work that follows the awaited
    // event finish and give an unwanted second callback a chance to show. The result must be
    // checked by the caller.
    template <class Cond> bool Until(Cond cond) {
        const bool ok = RunFramesUntil(*app, cond);
        app->AdvanceFrames(3);
        return ok;
    }

    static inline const DateTime NOON{2024, 3, 1, 12, 0, 0, DateTimeKind::Utc};

    IsolatedConfig config;
    TempDir dir;
    ServerStandIn server;
    // Must stay declared before app, whose initializer assigns it. Declared later, its own nullptr
    // would overwrite the pointer. It does not own the backend, so it is no longer valid once the
    // app is destroyed.
    HeadlessBackend* headless = nullptr;
    std::unique_ptr<App> app = [this] {
        auto backend = std::make_unique<HeadlessBackend>(1080, 1920);
        headless = backend.get();
        return std::make_unique<App>(std::move(backend));
    }();
};

} // namespace skewer::testing
