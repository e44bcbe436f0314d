/*
 * Runs single statements on the caller's connection and keeps no state, so each change belongs to
 * whatever transaction the caller has open. For a rate limit the caller reads the window, judges
 * whether it still runs, then either starts a new one or counts a hit.
 */
#include "server/storage/ServerStore.hpp"

namespace skewer::backend {

// The stored value wins over `value`, without an error; read it back with Config to learn which
// one holds.
void ServerStore::AddConfigIfMissing(SqlConnection& c, const std::string& name, const std::string& value) {
    c.Execute("INSERT INTO server_config (name, value) VALUES (?, ?) ON CONFLICT (name) DO NOTHING", {name, value});
}

std::optional<std::string> ServerStore::Config(SqlConnection& c, const std::string& name) {
    std::optional<SqlRow> row = c.QueryOne("SELECT value FROM server_config WHERE name = ?", {name});
    if (!row) return std::nullopt;
    return row->Text(0);
}

std::map<std::string, std::string> ServerStore::ConfigStartingWith(SqlConnection& c, const std::string& prefix) {
    std::map<std::string, std::string> out;
    // Compared by substr rather than LIKE, so that no character of the prefix is a pattern.
    for (const SqlRow& r : c.Query("SELECT name, value FROM server_config WHERE substr(name, 1, ?) = ?",
                                   {static_cast<std::int64_t>(prefix.size()), prefix}))
        out[r.Text(0)] = r.Text(1);
    return out;
}

std::optional<ServerStore::LimitWindow> ServerStore::Window(SqlConnection& c, const std::string& bucket, bool lock) {
    std::string sql = "SELECT window_start_ms, hits FROM rate_limits WHERE bucket = ?";
    // The lock lasts until the transaction ends, so the hits read here stay true until the
    // caller's update. SQLite appends nothing, as its BEGIN IMMEDIATE already keeps other writers
    // out.
    if (lock) sql += c.ForUpdate();
    std::optional<SqlRow> row = c.QueryOne(sql, {bucket});
    if (!row) return std::nullopt;
    return LimitWindow{row->Int(0), row->Int(1)};
}

void ServerStore::StartWindow(SqlConnection& c, const std::string& bucket, std::int64_t nowMs) {
    // One upsert serves both a new bucket and an old window, whose count drops back to 1.
    c.Execute("INSERT INTO rate_limits (bucket, window_start_ms, hits) VALUES (?, ?, 1) "
              "ON CONFLICT (bucket) DO UPDATE SET window_start_ms = excluded.window_start_ms, hits = 1",
              {bucket, nowMs});
}

void ServerStore::CountHit(SqlConnection& c, const std::string& bucket) {
    // Adding inside the statement keeps concurrent hits from overwriting each other; an unknown
    // bucket stays uncounted.
    c.Execute("UPDATE rate_limits SET hits = hits + 1 WHERE bucket = ?", {bucket});
}

void ServerStore::QueueMail(SqlConnection& c, const std::string& to, const std::string& subject, const std::string& body,
                            std::int64_t nowMs, std::int64_t expiresMs) {
    // Purging on each new mail bounds the expired ones even where nothing is sent.
    DropExpiredMail(c, nowMs);
    c.Execute("INSERT INTO outbox (to_address, subject, body, created_ms, expires_ms) VALUES (?, ?, ?, ?, ?)",
              {to, subject, body, nowMs, expiresMs});
}

void ServerStore::DropExpiredMail(SqlConnection& c, std::int64_t nowMs) {
    // Mail expiring at 1000 survives a call at 1000 and goes at 1001; sent mail stays.
    c.Execute("DELETE FROM outbox WHERE sent_ms IS NULL AND expires_ms < ?", {nowMs});
}

} // namespace skewer::backend
