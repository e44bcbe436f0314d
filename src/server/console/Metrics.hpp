#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "server/storage/Sql.hpp"

namespace skewer::backend {

// The server's counters for /metrics, in the Prometheus text format: calls by route and status
// with their latency, database errors, and (read from the database when scraped) the awards,
// points issued, cash-outs by state, mails queued and the connection pool's use.
class Metrics {
public:
    // Upper bounds of the latency buckets, in seconds.
    static constexpr std::array<double, 11> LATENCY_BUCKETS = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                               0.1,   0.25,   0.5,   1,    2.5};

    // `route` is a path of the API (or "other"; the caller keeps the set of routes finite).
    void CountCall(const std::string& route, int status, double seconds);
    void CountDatabaseError();

    // The whole exposition; `db` gives the totals kept in the database.
    std::string Render(Database& db);

private:
    struct Latency {
        std::array<std::uint64_t, LATENCY_BUCKETS.size()> buckets{};
        std::uint64_t count = 0;
        double sum = 0;
    };
    std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::uint64_t> calls_;
    std::map<std::string, Latency> latency_;
    std::atomic<std::uint64_t> databaseErrors_{0};
};

} // namespace skewer::backend
