#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/storage/Sql.hpp"
#include "support/IsolatedConfig.hpp"

namespace skewer::testing {
namespace {

// Writes from many threads share commits on SQLite; each call still stands alone: a call that
// throws leaves nothing of itself behind, the others' rows stay, and each caller gets its own
// result once its change is committed.
TEST(StorageTest, ConcurrentTransactionsKeepTheirOwnOutcome) {
    IsolatedConfig config;
    std::unique_ptr<backend::Database> db = backend::Database::Open(config.dir() + "/writes.sqlite");
    constexpr int CALLS = 96;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < CALLS; i += 8) {
                try {
                    const std::int64_t got = db->Transaction([&](backend::SqlConnection& c) {
                        c.Execute("INSERT INTO server_config (name, value) VALUES (?, 'x')", {"call-" + std::to_string(i)});
                        if (i % 3 == 0) throw std::runtime_error("refused");
                        return std::int64_t{i};
                    });
                    if (got != i || i % 3 == 0) ++wrong;
                    // Committed before the call returned: another connection sees it.
                    const bool seen = db->WithConnection([&](backend::SqlConnection& c) {
                        return c.QueryOne("SELECT 1 FROM server_config WHERE name = ?", {"call-" + std::to_string(i)}).has_value();
                    });
                    if (!seen) ++wrong;
                } catch (const std::runtime_error& e) {
                    if (i % 3 != 0 || std::string(e.what()) != "refused") ++wrong;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    const std::int64_t rows = db->WithConnection([](backend::SqlConnection& c) {
        return c.QueryOne("SELECT COUNT(*) FROM server_config WHERE name LIKE 'call-%'")->Int(0);
    });
    EXPECT_EQ(rows, CALLS - CALLS / 3);
    // A unique violation of one call is that call's alone.
    EXPECT_THROW(db->Transaction([](backend::SqlConnection& c) {
        c.Execute("INSERT INTO server_config (name, value) VALUES ('call-1', 'again')");
    }), backend::SqlError);
    EXPECT_THROW(db->Transaction([&](backend::SqlConnection&) { db->Transaction([](backend::SqlConnection&) {}); }),
                 std::logic_error);
}

} // namespace
} // namespace skewer::testing
