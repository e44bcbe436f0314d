#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "server/storage/Sql.hpp"

namespace skewer::backend {

// The SQL of what the server keeps for itself: its named settings (server_config), the windows of
// its rate limits, and the outbox of mails the mailer sends.
class ServerStore {
public:
    static void AddConfigIfMissing(SqlConnection& c, const std::string& name, const std::string& value);
    static std::optional<std::string> Config(SqlConnection& c, const std::string& name);
    // Every setting whose name starts with `prefix`.
    static std::map<std::string, std::string> ConfigStartingWith(SqlConnection& c, const std::string& prefix);

    struct LimitWindow {
        std::int64_t startMs = 0;
        std::int64_t hits = 0;
    };
    static std::optional<LimitWindow> Window(SqlConnection& c, const std::string& bucket, bool lock);
    // A new window from `nowMs` with one hit.
    static void StartWindow(SqlConnection& c, const std::string& bucket, std::int64_t nowMs);
    static void CountHit(SqlConnection& c, const std::string& bucket);

    // A mail lives as long as its code or link (`expiresMs`): unsent by then, it is dropped.
    static void QueueMail(SqlConnection& c, const std::string& to, const std::string& subject, const std::string& body,
                          std::int64_t nowMs, std::int64_t expiresMs);
    // Forgets unsent mail whose code or link has expired (the local server sends none).
    static void DropExpiredMail(SqlConnection& c, std::int64_t nowMs);
};

} // namespace skewer::backend
