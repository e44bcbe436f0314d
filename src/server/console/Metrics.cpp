/*
 * Keeps running totals of API calls, their latency and database errors in memory, and writes them
 * out as Prometheus text together with figures queried from the database. The in-memory totals
 * start from zero with each Metrics object, while the database figures outlive it. Render writes
 * the call and latency samples under the mutex and lets go of it before it queries the database,
 * so calls being counted do not wait for those queries.
 */
#include "server/console/Metrics.hpp"

#include <cstdio>
#include <sstream>

namespace skewer::backend {

namespace {

// A label value with the format's escapes.
std::string Label(const std::string& v) {
    std::string out;
    for (char c : v) {
        // A quote or backslash gets a backslash in front and is then copied below. A line break
        // becomes a backslash and an n, since a raw one would end the sample's line early.
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

std::string Number(double v) {
    char text[64];
    // Fifteen significant digits keep binary rounding noise out of the text: the bound 0.0025
    // prints as 0.0025 and 1 prints as 1.
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

} // namespace

void Metrics::CountCall(const std::string& route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++calls_[{route, status}];
    Latency& l = latency_[route];
    // The buckets are cumulative, as a Prometheus histogram needs: a call of 0.03 s adds one to
    // the six buckets from 0.05 to 2.5. A call of 3 s adds to none of them and shows up in count
    // alone, which Render prints as the +Inf bucket.
    for (std::size_t i = 0; i < LATENCY_BUCKETS.size(); ++i)
        if (seconds <= LATENCY_BUCKETS[i]) ++l.buckets[i];
    ++l.count;
    l.sum += seconds;
}

// An atomic of its own, so no lock is taken here or where Render loads it.
void Metrics::CountDatabaseError() { ++databaseErrors_; }

std::string Metrics::Render(Database& db) {
    std::ostringstream out;
    {
        std::lock_guard lock(mutex_);
        out << "# HELP skewer_http_requests_total Calls of the game's API by route and status.\n"
               "# TYPE skewer_http_requests_total counter\n";
        for (const auto& [key, n] : calls_)
            out << "skewer_http_requests_total{route=\"" << Label(key.first) << "\",status=\"" << key.second << "\"} " << n << "\n";
        out << "# HELP skewer_http_request_duration_seconds Time to answer a call of the game's API.\n"
               "# TYPE skewer_http_request_duration_seconds histogram\n";
        for (const auto& [route, l] : latency_) {
            const std::string r = Label(route);
            for (std::size_t i = 0; i < LATENCY_BUCKETS.size(); ++i)
                out << "skewer_http_request_duration_seconds_bucket{route=\"" << r << "\",le=\"" << Number(LATENCY_BUCKETS[i])
                    << "\"} " << l.buckets[i] << "\n";
            out << "skewer_http_request_duration_seconds_bucket{route=\"" << r << "\",le=\"+Inf\"} " << l.count << "\n";
            out << "skewer_http_request_duration_seconds_sum{route=\"" << r << "\"} " << Number(l.sum) << "\n";
            out << "skewer_http_request_duration_seconds_count{route=\"" << r << "\"} " << l.count << "\n";
        }
    }
    out << "# HELP skewer_database_errors_total Calls that failed in the database.\n"
           "# TYPE skewer_database_errors_total counter\n"
           "skewer_database_errors_total "
        << databaseErrors_.load() << "\n";
    const Database::PoolUse pool = db.poolUse();
    out << "# HELP skewer_database_connections Connections of this process's pool, by state.\n"
           "# TYPE skewer_database_connections gauge\n"
           "skewer_database_connections{state=\"idle\"} "
        << pool.idle << "\nskewer_database_connections{state=\"busy\"} " << pool.busy << "\n";
    db.WithConnection([&](SqlConnection& c) {
        // An aggregate without GROUP BY gives one row even for an empty table, so the result can
        // be dereferenced; COALESCE turns the empty sum's NULL into 0. These are gauges because
        // pruning submissions makes them fall.
        const std::optional<SqlRow> awards = c.QueryOne("SELECT COUNT(*), COALESCE(SUM(points), 0) FROM submissions");
        out << "# HELP skewer_awards Points submissions kept (awards and offline syncs).\n"
               "# TYPE skewer_awards gauge\n"
               "skewer_awards "
            << awards->Int(0) << "\n"
            << "# HELP skewer_points_issued Points granted by the kept submissions.\n"
               "# TYPE skewer_points_issued gauge\n"
               "skewer_points_issued "
            << awards->Int(1) << "\n";
        out << "# HELP skewer_points_outstanding Points the players hold.\n"
               "# TYPE skewer_points_outstanding gauge\n"
               "skewer_points_outstanding "
            << c.QueryOne("SELECT COALESCE(SUM(points), 0) FROM accounts")->Int(0) << "\n";
        out << "# HELP skewer_cashouts Cash-out requests by state.\n"
               "# TYPE skewer_cashouts gauge\n";
        // Seeded with zeros so that a state without rows is still exported as 0, since GROUP BY
        // returns no row for it.
        std::map<std::string, std::int64_t> states = {{"pending", 0}, {"completed", 0}, {"failed", 0}};
        for (const SqlRow& r : c.Query("SELECT status, COUNT(*) FROM withdrawals GROUP BY status")) states[r.Text(0)] = r.Int(1);
        for (const auto& [state, n] : states) out << "skewer_cashouts{state=\"" << Label(state) << "\"} " << n << "\n";
        out << "# HELP skewer_mails_queued Mails in the outbox not sent yet.\n"
               "# TYPE skewer_mails_queued gauge\n"
               "skewer_mails_queued "
            << c.QueryOne("SELECT COUNT(*) FROM outbox WHERE sent_ms IS NULL")->Int(0) << "\n";
    });
    return out.str();
}

} // namespace skewer::backend
