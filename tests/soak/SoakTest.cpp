#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ServerProcess.hpp"
#include "ServerTestBase.hpp"
#include "protocol/FailureCodes.hpp"
#include "protocol/WithdrawRecords.hpp"
#include "server/storage/Sql.hpp"

namespace skewer::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Players award points, sign in and cash out against two skewer-server processes on one
// PostgreSQL while the database restarts and one process is killed and started again. A call
// without an answer is sent again as the game would (an award with its SyncGUID), so that in
// the end every award is acknowledged; the database must then hold each exactly once.
class SoakTest : public ServerTest {
protected:
    static constexpr int PLAYERS = 12;
    static constexpr int AWARDS = 20;  // a full pool of energy each

    struct Player {
        std::string email;
        std::string cookie;
        std::vector<PointsSyncDTO> awards;  // all this player sends, in order
        std::size_t acknowledged = 0;       // awards[0, acknowledged) were answered
        std::int64_t withdrawn = 0;         // points of an acknowledged cash-out
        bool cashedOut = false;
    };

    static void RestartDatabase(int secondsDown) {
        const std::string command = std::string("bash ") + SKEWER_PG_CLUSTER_SCRIPT + " restart '" + std::getenv("PG_TEST_DIR") +
                                    "' " + std::to_string(secondsDown);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // One step of a player on the process at `port`; false when the call got no success.
    bool Step(Player& p, int port, int round) {
        ApiClient c(port);
        c.SetCookie(p.cookie);
        if (round % 11 == 5) {
            const AuthenticationResponse r = SignIn(c, p.email);
            if (r.Succeeded) p.cookie = c.cookie();
            signIns += r.Succeeded;
            return r.Succeeded;
        }
        if (p.acknowledged < p.awards.size()) {
            const UserResponse r = Register(c, p.awards[p.acknowledged]);
            if (!r.Succeeded) return false;
            ++p.acknowledged;
            return true;
        }
        if (!p.cashedOut) {
            RequestWithdrawData paypal;
            paypal.Currency = "USD";
            paypal.WithdrawType = "PayPal";
            paypal.WalletAddressOrEmail = "pays." + p.email;
            const RequestWithdrawResponse r = c.PostRecord<RequestWithdrawResponse>("/api/withdraw/requestWithdraw", paypal);
            if (r.Succeeded && r.withdrawData) {
                p.withdrawn = r.withdrawData->TotalCredits;
                p.cashedOut = true;
                return true;
            }
            // An earlier request whose answer was lost was taken: the pending one is it.
            if (r.ErrorMessage == failure::WITHDRAW_ERROR_ALREADYTOTHATWALLET) {
                p.cashedOut = true;
                return true;
            }
        }
        return false;
    }

    std::atomic<int> signIns{0};
    PostgresTestDatabase database;
};

TEST_F(SoakTest, TwoProcessesThroughRestartsLoseNothing) {
    if (!std::getenv("PG_TEST_DIR") || !LocalGameServer::PostgresAvailable())
        GTEST_SKIP() << "needs the throwaway PostgreSQL cluster (PG_TEST_DIR, SKEWER_TEST_POSTGRES_URL)";
    const std::string url = database.url();
    auto a = std::make_unique<ServerProcess>(url, config.dir(), TEST_PASS_PHRASE);
    ServerProcess b(url, config.dir(), TEST_PASS_PHRASE);
    std::atomic<int> portA{a->port()};
    const int portB = b.port();

    std::vector<Player> players(PLAYERS);
    for (int i = 0; i < PLAYERS; ++i) {
        Player& p = players[static_cast<std::size_t>(i)];
        p.email = "soak" + std::to_string(i) + "@example.com";
        ApiClient c(i % 2 ? portB : portA.load());
        ASSERT_TRUE(SignUp(c, p.email).Succeeded);
        p.cookie = c.cookie();
        for (int k = 0; k < AWARDS; ++k) p.awards.push_back(Award(p.email, 1000 + 37 * k + i));
    }
    {
        // Cash-outs need a verified account; the codes' own path is tested elsewhere.
        std::unique_ptr<backend::Database> db = backend::Database::Open(url);
        db->WithConnection([](backend::SqlConnection& c) { c.Execute("UPDATE accounts SET email_confirmed = 1"); });
    }

    std::atomic<bool> loading{true};
    std::atomic<int> failures{0}, successes{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < PLAYERS; ++i)
        clients.emplace_back([&, i] {
            Player& p = players[static_cast<std::size_t>(i)];
            int round = 0;
            // Spread over the load phase: about one call every 2.5 s per player.
            while (loading.load()) {
                const int port = (round + i) % 2 ? portB : portA.load();
                (Step(p, port, round) ? successes : failures)++;
                ++round;
                std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            }
        });

    // The faults, while the players play.
    const Clock::time_point start = Clock::now();
    auto at = [&](int seconds) { std::this_thread::sleep_until(start + std::chrono::seconds(seconds)); };
    at(8);
    RestartDatabase(2);
    at(20);
    a->Kill(SIGKILL);
    at(24);
    a = std::make_unique<ServerProcess>(url, config.dir(), TEST_PASS_PHRASE);
    portA = a->port();
    at(36);
    RestartDatabase(0);
    at(46);
    a->Kill(SIGKILL);
    RestartDatabase(1);
    a = std::make_unique<ServerProcess>(url, config.dir(), TEST_PASS_PHRASE);
    portA = a->port();
    at(70);
    loading = false;
    for (std::thread& t : clients) t.join();

    // What is left is sent again until answered, alternating processes; bounded.
    for (int round = 0; round < 200; ++round) {
        bool done = true;
        for (int i = 0; i < PLAYERS; ++i) {
            Player& p = players[static_cast<std::size_t>(i)];
            if (p.acknowledged == p.awards.size() && p.cashedOut) continue;
            done = false;
            Step(p, (round + i) % 2 ? portB : portA.load(), 0);
        }
        if (done) break;
    }
    EXPECT_GT(failures.load(), 0) << "the faults were felt";
    EXPECT_GT(successes.load(), PLAYERS * AWARDS / 2);
    EXPECT_GT(signIns.load(), 0);

    std::unique_ptr<backend::Database> db = backend::Database::Open(url);
    for (const Player& p : players) {
        ASSERT_EQ(p.acknowledged, p.awards.size()) << p.email << ": every award was answered in the end";
        std::int64_t sent = 0;
        for (const PointsSyncDTO& award : p.awards) sent += award.Points;
        const backend::SqlRow row = *db->WithConnection([&](backend::SqlConnection& c) {
            return c.QueryOne("SELECT a.points, (SELECT COUNT(*) FROM submissions s WHERE s.account_id = a.id), "
                              "(SELECT COALESCE(SUM(w.points), 0) FROM withdrawals w WHERE w.account_id = a.id), "
                              "(SELECT COUNT(*) FROM withdrawals w WHERE w.account_id = a.id) FROM accounts a WHERE a.email = ?",
                              {p.email});
        });
        EXPECT_EQ(row.Int(1), AWARDS) << p.email << ": each award stored once";
        EXPECT_EQ(row.Int(0) + row.Int(2), sent) << p.email << ": balance and cash-out hold every award once";
        EXPECT_LE(row.Int(3), 1) << p.email << ": one cash-out";
        if (p.cashedOut && p.withdrawn > 0) {
            EXPECT_EQ(row.Int(2), p.withdrawn) << p.email << ": the acknowledged cash-out";
        }
    }
    for (int port : {portA.load(), portB}) {
        httplib::Client probe("127.0.0.1", port);
        auto ready = probe.Get("/ready");
        ASSERT_TRUE(ready) << "port " << port;
        EXPECT_EQ(ready->status, 200) << "both processes answer";
    }
}

} // namespace
} // namespace skewer::testing
