#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ServerTestBase.hpp"
#include "server/storage/Sql.hpp"
#include "support/IsolatedConfig.hpp"

namespace skewer::testing {
namespace {

// Writes that never pause, with readers beside them, leave no moment with the whole log copied
// and no writer running; the log must still be rewound, not grow until a truncating checkpoint
// holds every writer up for the copy of all of it.
TEST(StorageTest, TheLogIsRewoundUnderWritesThatNeverPause) {
    IsolatedConfig config;
    const std::string path = config.dir() + "/stream.sqlite";
    std::unique_ptr<backend::Database> db = backend::Database::Open(path);
    const std::string page(3000, 'p');  // about one page of the log a row
    std::atomic<bool> writing{true};
    std::atomic<std::uintmax_t> largestLog{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4000; ++i)
                db->Transaction([&](backend::SqlConnection& c) {
                    c.Execute("INSERT INTO server_config (name, value) VALUES (?, ?)", {std::to_string(t) + "-" + std::to_string(i), page});
                });
        });
    std::thread reader([&] {
        while (writing) {
            // Short reads, as a player's are, one after another: some reader is nearly always on the log.
            db->WithConnection([](backend::SqlConnection& c) { return c.QueryOne("SELECT value FROM server_config WHERE name = '0-0'"); });
            std::error_code ec;
            const std::uintmax_t size = std::filesystem::file_size(path + "-wal", ec);
            if (!ec && size > largestLog) largestLog = size;
        }
    });
    for (std::thread& t : threads) t.join();
    writing = false;
    reader.join();
    // 24 000 rows of about a page: some 95 MiB went through the log.
    EXPECT_LT(largestLog.load(), std::uintmax_t{64} << 20) << "the log was not rewound while the writes went on";
}

// PostgreSQL sends the BEGIN with the first statement and writes with the COMMIT; on either
// engine a transaction means what it says: a write held for the commit that fails takes the whole
// transaction with it, and one that succeeds is committed with it.
class StorageEngineTest : public ServerTest {};

// Writes from many threads (sharing commits on SQLite, and on PostgreSQL once many are in flight,
// each call under its savepoint): each call stands alone. One that throws (before its first statement or after one) or whose held write is
// refused leaves nothing of itself behind, the others' rows stay, and each caller gets its own
// result once its change is committed.
TEST_F(StorageEngineTest, ConcurrentTransactionsKeepTheirOwnOutcome) {
    backend::Database& db = server.database();
    using backend::SqlConnection;
    constexpr const char* INSERT = "INSERT INTO server_config (name, value) VALUES (?, 'x')";
    db.Transaction([&](SqlConnection& c) { c.Execute(INSERT, {std::string("taken")}); });
    enum Kind { THROWS_AFTER_A_WRITE, HELD_WRITE_REFUSED, THROWS_FIRST, HELD_WRITE, WRITE, KINDS };
    // More threads than PostgreSQL runs calls on their own threads and has writers, each call a
    // millisecond long: the calls queue and share commits on either engine.
    constexpr int THREADS = 64;
    constexpr int CALLS = 320;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < CALLS; i += THREADS) {
                const Kind kind = static_cast<Kind>(i % KINDS);
                const std::string name = "call-" + std::to_string(i);
                try {
                    const std::int64_t got = db.Transaction([&](SqlConnection& c) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        if (kind == THROWS_FIRST) throw std::runtime_error("refused");
                        if (kind == HELD_WRITE) {
                            c.ExecuteAtCommit(INSERT, {name});
                        } else {
                            c.Execute(INSERT, {name});
                        }
                        if (kind == THROWS_AFTER_A_WRITE) throw std::runtime_error("refused");
                        if (kind == HELD_WRITE_REFUSED) c.ExecuteAtCommit(INSERT, {std::string("taken")});
                        return std::int64_t{i};
                    });
                    if (got != i || (kind != HELD_WRITE && kind != WRITE)) ++wrong;
                    // Committed before the call returned: another connection sees it.
                    const bool seen = db.WithConnection(
                        [&](SqlConnection& c) { return c.QueryOne("SELECT 1 FROM server_config WHERE name = ?", {name}).has_value(); });
                    if (!seen) ++wrong;
                } catch (const backend::SqlError& e) {
                    if (kind != HELD_WRITE_REFUSED || e.kind() != backend::SqlError::Kind::UniqueViolation) ++wrong;
                } catch (const std::runtime_error& e) {
                    if ((kind != THROWS_FIRST && kind != THROWS_AFTER_A_WRITE) || std::string(e.what()) != "refused") ++wrong;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    const std::int64_t rows = db.WithConnection(
        [](SqlConnection& c) { return c.QueryOne("SELECT COUNT(*) FROM server_config WHERE name LIKE 'call-%'")->Int(0); });
    EXPECT_EQ(rows, CALLS * 2 / KINDS);
    // On SQLite's one writer a transaction inside another would wait for itself.
    if (db.engine() == backend::SqlEngine::Sqlite) {
        EXPECT_THROW(db.Transaction([&](SqlConnection&) { db.Transaction([](SqlConnection&) {}); }), std::logic_error);
    }
}

TEST_F(StorageEngineTest, WritesHeldForTheCommitKeepTheTransactionWhole) {
    backend::Database& db = server.database();
    using backend::SqlConnection;
    const auto value = [](SqlConnection& c, const std::string& name) {
        const std::optional<backend::SqlRow> row = c.QueryOne("SELECT value FROM server_config WHERE name = ?", {name});
        return row ? row->Text(0) : std::string("(none)");
    };
    db.Transaction([](SqlConnection& c) { c.Execute("INSERT INTO server_config (name, value) VALUES ('taken', 'first')"); });

    try {
        db.Transaction([&](SqlConnection& c) {
            EXPECT_EQ(value(c, "taken"), "first");
            c.Execute("INSERT INTO server_config (name, value) VALUES ('beside', 'x')");
            c.ExecuteAtCommit("INSERT INTO server_config (name, value) VALUES (?, 'again')", {std::string("taken")});
        });
        ADD_FAILURE() << "the taken key was accepted";
    } catch (const backend::SqlError& e) {
        EXPECT_EQ(e.kind(), backend::SqlError::Kind::UniqueViolation);
    }
    db.WithConnection([&](SqlConnection& c) {
        EXPECT_EQ(value(c, "beside"), "(none)") << "the failed write took its transaction with it";
        EXPECT_EQ(value(c, "taken"), "first");
    });
    // A held write that succeeds is committed with the transaction.
    db.Transaction([](SqlConnection& c) { c.ExecuteAtCommit("INSERT INTO server_config (name, value) VALUES ('held', 'kept')", {}); });
    db.WithConnection([&](SqlConnection& c) { EXPECT_EQ(value(c, "held"), "kept"); });
}

} // namespace
} // namespace skewer::testing
