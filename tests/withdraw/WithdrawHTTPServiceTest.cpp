/*
 * Checks WithdrawHTTPService against the scripted server on loopback, and the lifetime of
 * WithdrawPriceQuotesCache against the manual clock. A service call starts a request and hands its
 * result to a callback while app frames run, so the tests capture the result in an optional and
 * wait with Until. Failures arrive as ordinary response records, which is why the tests look at
 * Succeeded, error codes and flags. Counts of requests received by the server show whether
 * something was held back or sent again.
 */
#include <optional>
#include <string>
#include <vector>

#include "support/LogCapture.hpp"
#include "withdraw/WithdrawFixture.hpp"
#include "withdraw/WithdrawHTTPService.hpp"
#include "withdraw/WithdrawPriceQuotesCache.hpp"

namespace skewer::testing {
namespace {

class WithdrawHTTPServiceTest : public WithdrawFixture {
protected:
    // Runs after the base fixture is complete, so the preferences are open and the clock is set.
    // The component is added to an object of the app, and the pointer is good until the base
    // destructor resets the app.
    WithdrawHTTPService* service = [this] {
        App::BuildScope scope(*app);
        return app->CreateObject("services")->AddComponent<WithdrawHTTPService>();
    }();
};

// The request names the way and its currency by their member names, and the destination as typed.
TEST_F(WithdrawHTTPServiceTest, ARequestSendsTheNamesOfItsWayAndCurrency) {
    struct Case {
        Currency currency;
        WithdrawType way;
        std::string destination;
        std::string body;
    };
    const std::vector<Case> cases = {
        {Currency::BTC, WithdrawType::Coinbase, "me@example.com",
         R"({"Currency":"BTC","WalletAddressOrEmail":"me@example.com","WithdrawType":"Coinbase"})"},
        {Currency::USD, WithdrawType::PayPal, " pay@example.com",
         R"({"Currency":"USD","WalletAddressOrEmail":" pay@example.com","WithdrawType":"PayPal"})"},
        {Currency::ETH, WithdrawType::Blockchain, "0xABC",
         R"({"Currency":"ETH","WalletAddressOrEmail":"0xABC","WithdrawType":"Blockchain"})"},
        {Currency::USDT, WithdrawType::Blockchain, "0xABC",
         R"({"Currency":"USDT","WalletAddressOrEmail":"0xABC","WithdrawType":"Blockchain"})"},
    };
    // The test is about the request, so a single standing failure will do as the reply for the
    // four rounds.
    server.Answer("api/withdraw/requestWithdraw", ServerStandIn::Failure("WITHDRAW.ERROR.NOFUNDS"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Has to be new in each round; a value left over from the last one would end the wait at
        // once.
        std::optional<RequestWithdrawResponse> got;
        service->RequestWithdraw(cases[i].currency, cases[i].destination, cases[i].way,
                                 [&](RequestWithdrawResponse r) { got = r; });
        ASSERT_TRUE(Until([&] { return got.has_value(); }));
        EXPECT_FALSE(got->Succeeded);
        EXPECT_EQ(got->ErrorMessage, "WITHDRAW.ERROR.NOFUNDS");
        const auto received = server.Received("api/withdraw/requestWithdraw");
        // Received keeps growing across rounds, so exactly i + 1 entries mean one request per
        // call, and entry i belongs to this round.
        ASSERT_EQ(received.size(), i + 1);
        EXPECT_EQ(received[i].method, "POST");
        EXPECT_EQ(received[i].body, cases[i].body);
    }
}

// What the transport ends in becomes a failure code; a request that timed out is not sent again.
TEST_F(WithdrawHTTPServiceTest, ARequestWithoutAVerdictEndsInTheClientsCodes) {
    // Pairs what the server does with the code the caller sees. Silence is a network error, while
    // a reply that came but could not be read, whether empty, garbage or garbage in an envelope,
    // is an unknown error.
    struct Case {
        ServerStandIn::Reply reply;
        std::string code;
    };
    const std::vector<Case> cases = {
        {ServerStandIn::NoAnswer(), "NETWORK_ERROR"},
        {ServerStandIn::Empty(), "UNKNOWN_ERROR"},
        {ServerStandIn::Garbage(), "UNKNOWN_ERROR"},
        {ServerStandIn::EnvelopedGarbage(), "UNKNOWN_ERROR"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        server.AnswerOnce("api/withdraw/requestWithdraw", cases[i].reply);
        std::optional<RequestWithdrawResponse> got;
        // Counts callbacks as well as waiting for one. Until runs a few more frames after the
        // first, so a second call soon after would be noticed.
        int calls = 0;
        service->RequestWithdraw(Currency::BTC, "me@example.com", WithdrawType::Coinbase,
                                 [&](RequestWithdrawResponse r) {
                                     got = r;
                                     ++calls;
                                 });
        ASSERT_TRUE(Until([&] { return got.has_value(); })) << i;
        EXPECT_EQ(got->ErrorMessage, cases[i].code) << i;
        EXPECT_FALSE(got->withdrawData.has_value());
        EXPECT_EQ(calls, 1);
        // One request per round is expected even after the silent reply. The server may have acted
        // on a request whose answer was lost, so a repeat could ask for the same cash-out twice.
        EXPECT_EQ(server.Count("api/withdraw/requestWithdraw"), i + 1);
    }
}

// While the device cannot save, a cash-out is not asked for: it waits, and goes once a save is kept.
TEST_F(WithdrawHTTPServiceTest, ACashOutWaitsWhileSavesFail) {
    LogCapture log;
    // Opens the store anew with a 64 KiB limit. The 256 KiB value that follows cannot be kept,
    // which brings about the failing saves that the test needs.
    ASSERT_TRUE(Prefs::Open(dir.File("small.db"), 64 * 1024));
    Prefs::SetString("filler", std::string(256 * 1024, 'x'));
    ASSERT_TRUE(Prefs::SavesFailing());
    server.Answer("api/withdraw/requestWithdraw", ServerStandIn::Failure("WITHDRAW.ERROR.NOFUNDS"));
    std::optional<RequestWithdrawResponse> got;
    service->RequestWithdraw(Currency::BTC, "me@example.com", WithdrawType::Coinbase,
                             [&](RequestWithdrawResponse r) { got = r; });
    // Gives a request that was wrongly sent time to reach the server; without these frames the
    // zero count would prove nothing.
    RunFramesFor(*app, 0.3);
    EXPECT_EQ(server.Count("api/withdraw/requestWithdraw"), 0u);
    EXPECT_FALSE(got.has_value());

    // The small value fits, so saving works again. That alone releases the waiting request:
    // RequestWithdraw is not called a second time, and the server ends up with exactly one.
    Prefs::SetString("filler", "x");
    ASSERT_TRUE(Until([&] { return got.has_value(); }));
    EXPECT_EQ(got->ErrorMessage, "WITHDRAW.ERROR.NOFUNDS");
    EXPECT_EQ(server.Count("api/withdraw/requestWithdraw"), 1u);
}

// With the server unreachable every query gets its failure record; the history's count is -1.
TEST_F(WithdrawHTTPServiceTest, EveryQueryGetsItsFailureRecordWhenTheServerGivesNoReply) {
    // Runs the same checks for silence and for an unreadable reply, because the caller gets the
    // same failure records from both. AnswerOnce queues one reply per path for the round.
    for (const ServerStandIn::Reply& reply : {ServerStandIn::NoAnswer(), ServerStandIn::Garbage()}) {
        for (const char* path : {"api/withdraw/getWithdrawPriceQuotes", "api/withdraw/getUserPendingWithdraw",
                                 "api/withdraw/getWithdrawHistory", "api/withdraw/getWithdrawHistoryCount"})
            server.AnswerOnce(path, reply);
        std::optional<WithdrawPriceResponse> prices;
        std::optional<PendingWithdrawResponse> pending;
        std::optional<bool> reached;
        std::optional<WithdrawHistoryResponse> history, count;
        service->GetWithdrawPriceQuotes([&](WithdrawPriceResponse r) { prices = r; });
        service->GetUserPendingWithdraw([&](PendingWithdrawResponse r, bool ok) {
            pending = r;
            reached = ok;
        });
        service->getWithdrawHistory([&](WithdrawHistoryResponse r) { history = r; });
        service->getWithdrawHistoryCount([&](WithdrawHistoryResponse r) { count = r; });
        // The four queries are started before the wait, so this returns once the slowest has
        // reported.
        ASSERT_TRUE(Until([&] { return prices && pending && history && count; }));
        EXPECT_FALSE(prices->Succeeded);
        // A failed quote shows no way as available and its amounts as zero, so stale or half-read
        // data cannot look like an offer.
        EXPECT_FALSE(prices->isBlockchainAvailable || prices->isPaypalAvailable || prices->isCoinbaseAvailable);
        EXPECT_TRUE(prices->CreditsToETH.IsZero());
        EXPECT_FALSE(pending->Succeeded);
        EXPECT_FALSE(pending->pendingWithdraw.has_value());
        EXPECT_FALSE(*reached);
        // -1 keeps an unknown count apart from a real history of zero entries.
        EXPECT_EQ(history->TotalWithdraws, -1);
        EXPECT_FALSE(history->Withdraws.has_value());
        EXPECT_EQ(count->TotalWithdraws, -1);
    }
    // These are plain reads sent as GET, unlike the cash-out request, which is a POST.
    for (const char* path : {"api/withdraw/getWithdrawPriceQuotes", "api/withdraw/getUserPendingWithdraw",
                             "api/withdraw/getWithdrawHistory", "api/withdraw/getWithdrawHistoryCount"})
        EXPECT_EQ(server.Received(path).at(0).method, "GET") << path;
}

TEST_F(WithdrawHTTPServiceTest, AnAnsweredPendingQueryIsToldFromAnUnreachableOne) {
    // Replies queued for one path are handed out in order: first nothing pending, then a pending
    // cash-out.
    server.AnswerOnce("api/withdraw/getUserPendingWithdraw", NoPending());
    server.AnswerOnce("api/withdraw/getUserPendingWithdraw", PendingReply(Pending("PayPal", "me@example.com")));
    std::vector<std::pair<bool, bool>> got;  // (Succeeded, reached)
    for (int i = 0; i < 2; ++i) {
        service->GetUserPendingWithdraw([&](PendingWithdrawResponse r, bool ok) { got.emplace_back(r.Succeeded, ok); });
        ASSERT_TRUE(Until([&] { return got.size() == static_cast<std::size_t>(i + 1); }));
    }
    // The second value is true both times, since the server answered. It lets a caller tell that
    // nothing is pending from not having been able to ask, where the previous test expects false.
    EXPECT_EQ(got, (std::vector<std::pair<bool, bool>>{{false, true}, {true, true}}));
}

// Quotes stay fresh for five minutes to the second; a failed reply counts as expired at once.
TEST_F(WithdrawHTTPServiceTest, QuotesExpireAfterFiveMinutesAndAFailureAtOnce) {
    WithdrawPriceResponse reply;
    reply.Succeeded = true;
    reply.CreditsToBTC = *Decimal::Parse("0.5");
    reply.isCoinbaseAvailable = true;
    // The cache takes its timestamp from WallClock when it is constructed, hence NOON, and
    // measures its age from there.
    const WithdrawPriceQuotesCache fresh(reply);
    EXPECT_TRUE(fresh.HasData);
    EXPECT_EQ(fresh.cacheTimestamp, NOON);
    EXPECT_EQ(fresh.CreditsToBTC, *Decimal::Parse("0.5"));
    // The limit is inclusive: at 12:05:00, exactly 300 seconds old, the quotes still count, and
    // one second later they do not.
    WallClock::SetUtcNow(DateTime{2024, 3, 1, 12, 5, 0, DateTimeKind::Utc});
    EXPECT_FALSE(fresh.IsExpired());
    WallClock::SetUtcNow(DateTime{2024, 3, 1, 12, 5, 1, DateTimeKind::Utc});
    EXPECT_TRUE(fresh.IsExpired());

    // The reply still holds the price 0.5 and the available flag. The cache must drop both on
    // Succeeded alone, and it counts as expired although it was made at this very moment.
    reply.Succeeded = false;
    const WithdrawPriceQuotesCache failed(reply);
    EXPECT_FALSE(failed.HasData);
    EXPECT_TRUE(failed.IsExpired());
    EXPECT_FALSE(failed.isCoinbaseAvailable);
    EXPECT_TRUE(failed.CreditsToBTC.IsZero());
}

} // namespace
} // namespace skewer::testing
