#include <cstdlib>
#include <thread>

#include "ServerTestBase.hpp"
#include "server/transport/GameServer.hpp"
#include "support/LogCapture.hpp"

namespace skewer::testing {
namespace {

// The server on a PostgreSQL database of its own that the test takes away and gives back: its
// connections ended, new ones refused, as a restart of the database does.
class DatabaseFaultsTest : public ServerTest {
protected:
    void SetUp() override {
        if (!LocalGameServer::PostgresWanted() || !LocalGameServer::PostgresAvailable())
            GTEST_SKIP() << "runs on the PostgreSQL cluster (the postgres.* tests)";
        backend::ServerConfig c;
        c.database = database.url();
        c.passPhrase = TEST_PASS_PHRASE;
        c.workers = 4;
        c.service.passwordCost = backend::PasswordCost{1, 1024, 1};
        game = std::make_unique<backend::GameServer>(std::move(c));
        game->Start();
        admin = backend::OpenPostgres(std::getenv("SKEWER_TEST_POSTGRES_URL"));
    }
    void TearDown() override {
        if (admin) admin->ExecuteScript("ALTER DATABASE " + database.name() + " ALLOW_CONNECTIONS true");
        game.reset();
    }

    void EndConnections() {
        admin->Execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ?", {database.name()});
    }
    void GoAway() {
        admin->ExecuteScript("ALTER DATABASE " + database.name() + " ALLOW_CONNECTIONS false");
        EndConnections();
    }
    void ComeBack() { admin->ExecuteScript("ALTER DATABASE " + database.name() + " ALLOW_CONNECTIONS true"); }

    UserResponse Award(ApiClient& c, int points) { return Register(c, ServerTest::Award("ann@example.com", points)); }

    PostgresTestDatabase database;
    std::unique_ptr<backend::GameServer> game;
    std::unique_ptr<backend::SqlConnection> admin;
};

TEST_F(DatabaseFaultsTest, ConnectionsLostWhileIdleAreReplacedWithoutFailingACall) {
    ApiClient ann(game->port());
    ASSERT_TRUE(SignUp(ann, "ann@example.com").Succeeded);
    // Several pooled connections, so that more than one is dead afterwards.
    std::vector<std::thread> parallel;
    for (int i = 0; i < 4; ++i)
        parallel.emplace_back([&] {
            ApiClient c(game->port());
            c.SetCookie(ann.cookie());
            Award(c, 1);
        });
    for (std::thread& t : parallel) t.join();
    EndConnections();
    for (int i = 0; i < 6; ++i) {
        const UserResponse r = Award(ann, 1);
        EXPECT_TRUE(r.Succeeded) << "call " << i << ": " << r.ErrorMessage.value_or("") << " (status " << ann.lastStatus() << ")";
    }
}

TEST_F(DatabaseFaultsTest, WhileTheDatabaseIsAwayCallsFailAtOnceAndServeAgainWhenItReturns) {
    ApiClient ann(game->port());
    ASSERT_TRUE(SignUp(ann, "ann@example.com").Succeeded);
    httplib::Client probe("127.0.0.1", game->port());
    LogCapture log;
    GoAway();
    for (int i = 0; i < 20; ++i) {
        const UserResponse r = Award(ann, 1);
        EXPECT_FALSE(r.Succeeded);
        EXPECT_EQ(r.ErrorMessage, "SERVER_ERROR") << "the envelope's server error";
        EXPECT_EQ(ann.lastStatus(), 500);
    }
    auto ready = probe.Get("/ready");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 503);
    auto health = probe.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200) << "the process itself lives";
    EXPECT_EQ(log.Errors().size(), 1u) << "one line for the outage, none per call";
    EXPECT_TRUE(log.HasError("database is unavailable"));

    ComeBack();
    bool served = false;
    // The pool tries again at growing intervals of at most 2 s; the bound here is the test's.
    for (int i = 0; i < 100 && !served; ++i) {
        served = Award(ann, 1).Succeeded;
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(served) << "served again without a restart";
    ready = probe.Get("/ready");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 200);
    EXPECT_TRUE(log.HasInfo("answers again"));
    EXPECT_EQ(log.Errors().size(), 1u);
}

// A full disk, as SQLite meets it when the file may not grow: the write fails with SQLite's own
// words, nothing of it stays, and writes work again once there is room.
TEST(SqliteFaultsTest, AFullDatabaseFailsClearlyAndRecoversWhenThereIsRoom) {
    IsolatedConfig dir;
    std::unique_ptr<backend::Database> db = backend::Database::Open(dir.dir() + "/server.sqlite");
    // The limit is set on the connection that writes (transactions run on it).
    auto limitPages = [&](std::int64_t extra) {
        db->Transaction([&](backend::SqlConnection& c) {
            const std::int64_t pages = c.QueryOne("PRAGMA page_count")->Int(0);
            c.QueryOne("PRAGMA max_page_count = " + std::to_string(pages + extra));
        });
    };
    auto insertBig = [&] {
        db->Transaction([](backend::SqlConnection& c) {
            c.Execute("INSERT INTO outbox (to_address, subject, body, created_ms) VALUES ('a@example.com', 'big', ?, 0)",
                      {std::string(200 * 1024, 'x')});
        });
    };
    limitPages(2);
    try {
        insertBig();
        FAIL() << "the write did not meet the limit";
    } catch (const backend::SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("full"), std::string::npos) << e.what();
    }
    const std::int64_t rows = db->WithConnection(
        [](backend::SqlConnection& c) { return c.QueryOne("SELECT COUNT(*) FROM outbox")->Int(0); });
    EXPECT_EQ(rows, 0) << "nothing of the failed write stayed";
    limitPages(1000);
    insertBig();  // the writer's lock was given back, and the write now fits
    EXPECT_EQ(db->WithConnection([](backend::SqlConnection& c) { return c.QueryOne("SELECT COUNT(*) FROM outbox")->Int(0); }), 1);
}

} // namespace
} // namespace skewer::testing
