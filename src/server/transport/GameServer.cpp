#include "server/transport/GameServer.hpp"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/console/Operations.hpp"
#include "types/Json.hpp"
#include "types/Log.hpp"
#include "protocol/FailureCodes.hpp"
#include "protocol/Routes.hpp"
#include "protocol/WireEnvelope.hpp"

namespace skewer::backend {

namespace {

// An empty body is a call without one; anything else must be an envelope that opens. `key` keeps
// the body's key, so that the answer goes under it.
std::optional<std::string> OpenBody(const std::string& body, const std::string& passPhrase, std::optional<StringCipherKey>& key) {
    if (body.empty()) return std::string();
    key.emplace();
    std::optional<std::string> opened = WireEnvelope::Open(body, passPhrase, *key);
    if (!opened) key.reset();
    return opened;
}

// The balancer appends the address it saw to X-Forwarded-For, so the last entry is the one to
// believe; anything before it came from the client.
std::string PlayerAddress(const HttpRequest& req, const std::vector<std::string>& trustedProxies) {
    if (std::find(trustedProxies.begin(), trustedProxies.end(), req.remoteAddress) == trustedProxies.end()) return req.remoteAddress;
    const std::string forwarded = req.Header("X-Forwarded-For");
    std::string last = forwarded.substr(forwarded.rfind(',') == std::string::npos ? 0 : forwarded.rfind(',') + 1);
    last.erase(0, last.find_first_not_of(' '));
    last.erase(last.find_last_not_of(' ') + 1);
    return last.empty() ? req.remoteAddress : last;
}

// Eight workers per core the process may run on (a container's or taskset's share, not the
// machine's): a call spends most of its time waiting for its commit to reach the disk (or the
// standby), and the calls waiting meanwhile share one flush.
int DefaultWorkers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                  : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(8 * cores, 8, 256);
}

} // namespace

GameServer::GameServer(ServerConfig config) : config_(std::move(config)) {
    accessLog_ = config_.accessLog;
    if (config_.passPhrase.empty()) throw std::runtime_error("the server needs the cipher pass phrase");
    if (config_.workers <= 0) config_.workers = DefaultWorkers();
    db_ = Database::Open(config_.database);
    HttpOptions http;
    http.host = config_.host;
    http.port = config_.port;
    http.tlsCert = config_.tlsCert;
    http.tlsKey = config_.tlsKey;
    http.workers = config_.workers;
    // Reading and writing is light next to a call's cipher and transaction.
    http.ioThreads = std::clamp(config_.workers / 4, 1, 4);
    http.requestDeadline = config_.requestDeadline;
    http.keepAliveIdle = config_.keepAliveIdle;
    http.maxBodyBytes = config_.maxBodyBytes;
    transport_ = std::make_unique<HttpTransport>(std::move(http), [this](const HttpRequest& req, HttpResponse& res) { Serve(req, res); });
    config_.service.secureCookies = config_.service.secureCookies || !config_.tlsCert.empty();
}

GameServer::~GameServer() { Stop(); }

void GameServer::Bind() {
    if (bound_) return;
    port_ = transport_->Bind();
    if (config_.service.publicUrl.empty()) config_.service.publicUrl = BaseUrl();
    api_ = std::make_unique<Api>(*db_, config_.service);
    std::function<std::int64_t()> clock = config_.service.nowMs;
    if (!clock)
        clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
    mailer_ = std::make_unique<Mailer>(*db_, config_.smtp, clock);
    bound_ = true;
}

void GameServer::Serve(const HttpRequest& req, HttpResponse& res) {
    const std::string& pass = config_.passPhrase;
    auto fail = [&](int status, const char* code) {
        res.status = status;
        res.contentType = "application/json";
        res.body = WireEnvelope::Seal(FailureReply(req.path, code), pass);
    };
    const auto started = std::chrono::steady_clock::now();
    const bool apiCall = req.refusal == 0 && req.path.rfind(routes::API_PREFIX, 0) == 0 && (req.method == "GET" || req.method == "POST");
    try {
        if (req.refusal == 413) {
            fail(413, failure::REQUEST_TOO_LARGE);
        } else if (req.refusal != 0) {
            fail(400, failure::BAD_REQUEST);
        } else if (apiCall) {
            ApiCall(req, res);
        } else if (req.path == routes::RESET_PAGE && (req.method == "GET" || req.method == "POST")) {
            ResetPage(req, res);
        } else if (req.path == "/health" && req.method == "GET") {
            // The process lives and serves; says nothing of the database (that is /ready).
            res.body = "ok\n";
        } else if (req.path == "/ready" && req.method == "GET") {
            const bool ready = db_->Answers();
            res.status = ready ? 200 : 503;
            res.body = ready ? "ready\n" : "the database does not answer\n";
        } else if (req.path.rfind("/icons/", 0) == 0 && req.method == "GET") {
            Icon(req, res);
        } else {
            fail(404, failure::NOT_FOUND);
        }
    } catch (const SqlError& e) {
        if (config_.metrics) config_.metrics->CountDatabaseError();
        // The database logs its outage once; a call that meets it adds nothing to the log.
        if (e.kind() != SqlError::Kind::Unavailable) Log::Error(std::string("a call to ") + req.path + " failed: " + e.what());
        fail(500, failure::SERVER_ERROR);
    } catch (const std::exception& e) {
        // The message names what failed (a statement, a file), never a value of the request.
        Log::Error(std::string("a call to ") + req.path + " failed: " + e.what());
        fail(500, failure::SERVER_ERROR);
    }
    if (apiCall) Record(req, PlayerAddress(req, config_.trustedProxies), res.status, started);
}

// The catalogue's icons, which the operators upload in the console: the client's default icon
// base is this server's, so that More Games shows them against any server.
void GameServer::Icon(const HttpRequest& req, HttpResponse& res) {
    const std::string_view rest = std::string_view(req.path).substr(7);
    const std::size_t dot = rest.size() >= 4 ? rest.size() - 4 : 0;
    const std::string name(rest.substr(0, dot));
    const bool named = dot > 0 && rest.substr(dot) == ".png" &&
                       std::all_of(name.begin(), name.end(), [](char ch) {
                           return std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_' || ch == '-';
                       });
    std::optional<std::string> png;
    if (named) png = Operations(*db_, [] { return std::int64_t{0}; }).Icon(name);
    if (!png) {
        res.status = 404;
        res.body = "no such icon\n";
        return;
    }
    res.headers.emplace_back("Cache-Control", "max-age=300");
    res.contentType = "image/png";
    res.body = std::move(*png);
}

void GameServer::Record(const HttpRequest& req, const std::string& address, int status, std::chrono::steady_clock::time_point started) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Only the API's own paths become labels, so that a scan of made-up paths adds none.
    const Route* route = FindRoute(req.path);
    const std::string label = route ? std::string(route->path) : "other";
    if (config_.metrics) config_.metrics->CountCall(label, status, seconds);
    if (!accessLog_.load(std::memory_order_relaxed)) return;
    // The path only: the query may carry a token.
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char when[96];
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f ms", seconds * 1000);
    Log::Info(std::string(when) + " " + address + " " + req.method + " " + req.path + " " + std::to_string(status) + " " + duration);
}

std::string GameServer::ReloadCertificate() {
    if (config_.tlsCert.empty()) return {};
    return transport_->ReloadCertificate();
}

void GameServer::ApiCall(const HttpRequest& req, HttpResponse& res) {
    const std::string& pass = config_.passPhrase;
    res.contentType = "application/json";
    ServiceCall call;
    call.method = req.method;
    call.path = req.path;
    std::optional<StringCipherKey> key;
    std::optional<std::string> body = OpenBody(req.body, pass, key);
    if (!body) {
        res.body = WireEnvelope::Seal(FailureReply(req.path, failure::INVALID_REQUEST), pass);
        return;
    }
    call.body = std::move(*body);
    call.query = req.params;
    call.cookieHeader = req.Header("Cookie");
    call.remoteAddress = PlayerAddress(req, config_.trustedProxies);
    ServiceReply reply = api_->Handle(call);
    res.status = reply.status;
    if (reply.setCookie) res.headers.emplace_back("Set-Cookie", *reply.setCookie);
    res.headers.emplace_back("Cache-Control", "no-store");
    // The answer to a body goes under that body's key with a fresh IV: the same format, and the
    // second key derivation of the call saved. A call without a body gets a fresh salt.
    res.body = key ? WireEnvelope::SealUnder(reply.json, *key) : WireEnvelope::Seal(reply.json, pass);
}

void GameServer::ResetPage(const HttpRequest& req, HttpResponse& res) {
    // The page carries the token: no referrer, no outside resources, no framing.
    res.headers.emplace_back("Referrer-Policy", "no-referrer");
    res.headers.emplace_back("Content-Security-Policy", "default-src 'none'; form-action 'self'; frame-ancestors 'none'");
    res.headers.emplace_back("Cache-Control", "no-store");
    res.contentType = "text/html; charset=utf-8";
    if (req.method == "GET") {
        res.body = api_->ResetPage(req.Param("token"));
    } else {
        res.body = api_->ResetSubmit(req.Param("token"), req.Param("password"), req.Param("repeat"));
    }
}

void GameServer::Start() {
    Bind();
    transport_->Start();
}

void GameServer::Run() {
    Start();
    std::unique_lock lock(runMutex_);
    stopped_.wait(lock, [&] { return stopRequested_; });
}

void GameServer::Stop() {
    if (transport_) transport_->Stop();
    mailer_.reset();
    {
        std::lock_guard lock(runMutex_);
        stopRequested_ = true;
    }
    stopped_.notify_all();
}

std::string GameServer::BaseUrl() const {
    return std::string(config_.tlsCert.empty() ? "http" : "https") + "://" + config_.host + ":" + std::to_string(port_) + "/";
}

} // namespace skewer::backend
