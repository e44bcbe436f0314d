#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/handlers/Api.hpp"
#include "server/transport/HttpTransport.hpp"
#include "server/Mailer.hpp"
#include "server/storage/Sql.hpp"
#include "server/console/Metrics.hpp"

namespace skewer::backend {

struct ServerConfig {
    // A SQLite file path or a postgresql:// URL.
    std::string database;
    std::string host = "127.0.0.1";
    int port = 0;  // 0: a free port
    std::string tlsCert, tlsKey;
    // The cipher pass phrase of the envelope, the same as the client's.
    std::string passPhrase;
    // Calls run on this many threads; connections hold none while they send, wait or idle.
    int workers = 0;  // 0: one per core, at least 4
    // A request (headers and body) must arrive whole within this time of its first byte.
    std::chrono::milliseconds requestDeadline{10000};
    // An idle keep-alive connection is closed after this time.
    std::chrono::milliseconds keepAliveIdle{5000};
    std::size_t maxBodyBytes = 64 * 1024;
    // Load balancers whose X-Forwarded-For is believed: for calls from these addresses the
    // player's address (for the sign-in limits) is the last one that header names.
    std::vector<std::string> trustedProxies;
    // One line per call: time, the player's address, method, path (never the query, which may
    // carry a token), status and duration.
    bool accessLog = false;
    // Counts every call of the API when set (the console's /metrics shows them).
    Metrics* metrics = nullptr;
    ServiceOptions service;  // publicUrl empty: the server's own base URL
    SmtpConfig smtp;         // not configured: mails wait in the outbox
};

// The game server's transport: HTTP/1.1 (HTTPS with a certificate) over HttpTransport, the
// {"data"} envelope in both directions, the API's calls handed to Api, the reset page, health
// and readiness, and the mailer beside them, on one database.
class GameServer {
public:
    explicit GameServer(ServerConfig config);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds the port at once (so port() and BaseUrl() are known) and serves on a thread.
    void Start();
    // Binds and serves on the calling thread until Stop().
    void Run();
    void Stop();

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/" (https with TLS).
    std::string BaseUrl() const;
    Database& database() { return *db_; }

    // Reads the TLS certificate and key files again (after a renewal); the reason when they
    // cannot be used, in which case the old pair stays in use.
    std::string ReloadCertificate();
    void SetAccessLog(bool on) { accessLog_ = on; }
    Api& api() { return *api_; }

private:
    void Bind();
    // Routes one request; runs on a worker of the transport.
    void Serve(const HttpRequest& req, HttpResponse& res);
    void ApiCall(const HttpRequest& req, HttpResponse& res);
    void ResetPage(const HttpRequest& req, HttpResponse& res);
    void Icon(const HttpRequest& req, HttpResponse& res);
    void Record(const HttpRequest& req, const std::string& address, int status, std::chrono::steady_clock::time_point started);

    ServerConfig config_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Api> api_;
    std::unique_ptr<Mailer> mailer_;
    std::unique_ptr<HttpTransport> transport_;
    int port_ = 0;
    bool bound_ = false;
    std::mutex runMutex_;
    std::condition_variable stopped_;
    bool stopRequested_ = false;
    std::atomic<bool> accessLog_{false};
};

} // namespace skewer::backend
