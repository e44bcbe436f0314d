#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "ServerProcess.hpp"
#include "ServerTestBase.hpp"
#include "server/Admin.hpp"
#include "server/storage/Sql.hpp"

namespace skewer::testing {
namespace {

// Real skewer-server processes: what any of them acknowledged is in the database, and any of them
// serves any player.
class ProcessTest : public ServerTest {
protected:
    std::string Database() {
        if (LocalGameServer::PostgresWanted()) return postgres.url();
        return server.dataDir() + "/shared.sqlite";
    }
    std::int64_t TotalPoints(const std::string& database) {
        std::unique_ptr<backend::Database> db = backend::Database::Open(database);
        return db->WithConnection([](backend::SqlConnection& c) { return c.QueryOne("SELECT SUM(points) FROM accounts")->Int(0); });
    }
    PostgresTestDatabase postgres;
};

TEST_F(ProcessTest, TwoProcessesOnOneDatabaseServeTheSamePlayers) {
    const std::string database = Database();
    ServerProcess a(database, config.dir(), TEST_PASS_PHRASE);
    ServerProcess b(database, config.dir(), TEST_PASS_PHRASE);
    ApiClient onA(a.port());
    ApiClient onB(b.port());
    ASSERT_TRUE(SignUp(onA, "ann@example.com").Succeeded);
    onB.SetCookie(onA.cookie());

    const PointsSyncDTO award = Award("ann@example.com", 300);
    const std::optional<std::string> first = onB.Post("/api/user/RegisterPoints", ToJson(award));
    ASSERT_TRUE(first);
    ASSERT_TRUE(ParseJson<UserResponse>(*first)->Succeeded) << "a session made on one process is honoured by the other";
    EXPECT_EQ(onA.Post("/api/user/RegisterPoints", ToJson(award)), first) << "the replay on the other process answers the same";
    EXPECT_EQ(TotalPoints(database), 300) << "and changes nothing";

    ASSERT_TRUE(onB.GetAs<AuthenticationResponse>("/api/auth/signout").Succeeded);
    EXPECT_EQ(Register(onA, Award("ann@example.com", 1)).ErrorMessage, "USER_NOT_SIGNED_IN") << "sign-out on B ends A's session";
}

TEST_F(ProcessTest, AServerKilledDuringABurstLosesNoAcknowledgedAward) {
    const std::string database = Database();
    if (database.empty()) GTEST_SKIP() << "no PostgreSQL cluster";
    auto process = std::make_unique<ServerProcess>(database, config.dir(), TEST_PASS_PHRASE);
    constexpr int PLAYERS = 8;
    constexpr int AWARDS = 20;  // a full pool of energy each
    std::vector<std::string> cookies;
    for (int p = 0; p < PLAYERS; ++p) {
        ApiClient c(process->port());
        ASSERT_TRUE(SignUp(c, "p" + std::to_string(p) + "@example.com").Succeeded);
        cookies.push_back(c.cookie());
    }

    std::mutex mutex;
    std::vector<PointsSyncDTO> unanswered;
    std::atomic<std::int64_t> acknowledged{0};
    std::atomic<int> answers{0};
    std::vector<std::thread> burst;
    const int port = process->port();
    for (int p = 0; p < PLAYERS; ++p)
        burst.emplace_back([&, p] {
            ApiClient c(port);
            c.SetCookie(cookies[p]);
            for (int i = 0; i < AWARDS; ++i) {
                const PointsSyncDTO award = Award("p" + std::to_string(p) + "@example.com", 10 + i);
                const std::optional<std::string> reply = c.Post("/api/user/RegisterPoints", ToJson(award));
                const std::optional<UserResponse> r = reply ? ParseJson<UserResponse>(*reply) : std::nullopt;
                if (r && r->Succeeded) {
                    acknowledged += award.Points;
                    ++answers;
                } else {
                    std::lock_guard lock(mutex);
                    unanswered.push_back(award);
                }
            }
        });
    while (answers.load() < PLAYERS * AWARDS / 4) std::this_thread::yield();
    process->Kill(SIGKILL);
    for (std::thread& t : burst) t.join();
    ASSERT_GT(unanswered.size(), 0u) << "the kill came during the burst";
    EXPECT_GE(TotalPoints(database), acknowledged.load()) << "every acknowledged award survived";

    // The players send again what got no answer, with the same SyncGUIDs, as pending points are.
    process = std::make_unique<ServerProcess>(database, config.dir(), TEST_PASS_PHRASE);
    for (const PointsSyncDTO& award : unanswered) {
        ApiClient c(process->port());
        c.SetCookie(cookies[static_cast<std::size_t>(std::stoi(award.UserEmail->substr(1)))]);
        const UserResponse r = Register(c, award);
        ASSERT_TRUE(r.Succeeded) << r.ErrorMessage.value_or("");
        acknowledged += award.Points;
    }
    EXPECT_EQ(TotalPoints(database), acknowledged.load()) << "nothing lost, nothing counted twice";
    EXPECT_EQ(process->Kill(SIGTERM), 0) << "a stop signal ends the server cleanly";
}

TEST_F(ProcessTest, SighupReloadsAndTheConsoleCountsTheCalls) {
    const std::string database = Database();
    if (database.empty()) GTEST_SKIP() << "no PostgreSQL cluster";
    const std::string log = server.dataDir() + "/server.log";
    ServerProcess process(database, config.dir(), TEST_PASS_PHRASE, true, {"--access-log"}, log);
    ApiClient ann(process.port());
    ASSERT_TRUE(SignUp(ann, "ann@example.com").Succeeded);
    ASSERT_EQ(::kill(process.pid(), SIGHUP), 0);
    ASSERT_TRUE(Register(ann, Award("ann@example.com", 5)).Succeeded) << "a reload keeps the server serving";
    httplib::Client console("127.0.0.1", process.consolePort());
    const httplib::Result metrics = console.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("skewer_http_requests_total{route=\"/api/auth/createAccountWithEmail\",status=\"200\"} 1"), std::string::npos)
        << metrics->body;
    EXPECT_NE(metrics->body.find("skewer_http_requests_total{route=\"/api/user/RegisterPoints\",status=\"200\"} 1"), std::string::npos);
    EXPECT_NE(metrics->body.find("skewer_points_outstanding 5"), std::string::npos);
    EXPECT_EQ(console.Get("/")->get_header_value("Location"), "/login") << "the console's pages want an operator";
    EXPECT_EQ(WEXITSTATUS(process.Kill(SIGTERM)), 0);

    std::ifstream in(log);
    const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(lines.find("settings reloaded"), std::string::npos) << lines;
    // The access log: time, address, method, path, status, duration; also after the reload.
    const std::size_t award = lines.find(" 127.0.0.1 POST /api/user/RegisterPoints 200 ");
    ASSERT_NE(award, std::string::npos) << lines;
    const std::size_t start = lines.rfind('\n', award) + 1;
    EXPECT_EQ(lines.substr(start, 2), "20") << "a UTC time first: " << lines.substr(start, 40);
    EXPECT_EQ(lines.substr(start + 10, 1), "T");
    EXPECT_NE(lines.find(" ms", award), std::string::npos);

    // The log level drops the lines below it.
    const std::string quiet = server.dataDir() + "/quiet.log";
    ServerProcess(database, config.dir(), TEST_PASS_PHRASE, false, {"--log-level", "error"}, quiet).Kill(SIGTERM);
    std::ifstream quietIn(quiet);
    const std::string quietLines((std::istreambuf_iterator<char>(quietIn)), std::istreambuf_iterator<char>());
    EXPECT_EQ(quietLines.find("serving on"), std::string::npos) << quietLines;
}

} // namespace
} // namespace skewer::testing
