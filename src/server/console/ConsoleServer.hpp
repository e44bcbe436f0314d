#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/Secrets.hpp"
#include "server/storage/Sql.hpp"
#include "server/console/Metrics.hpp"

namespace skewer::backend {

struct ConsoleConfig {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: a free port
    std::string tlsCert, tlsKey;
    // Debian's libjs-chart.js, served to the dashboard from here (no outside site).
    std::string chartJsDir = "/usr/share/javascript/chart.js";
    // Proxies whose X-Forwarded-For names the operator's address (for the sign-in limits).
    std::vector<std::string> trustedProxies;
    int signInsPerAddressPerMinute = 30;
    std::int64_t sessionSeconds = 12 * 3600;
    PasswordCost passwordCost;
    std::function<std::int64_t()> nowMs;  // Unix milliseconds; tests move it
};

// The operators' web console on its own listener: sign-in with the operators' own accounts
// (argon2id, sessions, a CSRF token on every form, the players' guessing limits), the dashboard,
// the cash-out queue, players, settings, the catalogue, the outbox and the audit log; and
// /metrics for Prometheus. Every change goes through Operations, as the admin commands do.
class ConsoleServer {
public:
    ConsoleServer(Database& db, Metrics& metrics, ConsoleConfig config);
    ~ConsoleServer();
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    // Binds at once (so port() is known) and serves on threads of its own.
    void Start();
    void Stop();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>/" (https with a certificate).
    std::string BaseUrl() const;

    static constexpr const char* SESSION_COOKIE = "skewer_console";

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_, sampler_;
    int port_ = 0;
};

} // namespace skewer::backend
