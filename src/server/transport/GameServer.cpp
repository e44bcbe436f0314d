#include "server/transport/GameServer.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "protocol/Routes.hpp"
#include "server/console/Operations.hpp"
#include "types/Json.hpp"
#include "types/Log.hpp"
#include "protocol/WireEnvelope.hpp"
#include "protocol/FailureCodes.hpp"
#include "protocol/Routes.hpp"

namespace skewer::backend {

namespace {

// A fixed set of worker threads with a bounded queue. When the queue is full, enqueue waits, which
// holds the listener back from accepting: the kernel's backlog then absorbs the surplus instead of
// this process's memory.
class BoundedTaskQueue final : public httplib::TaskQueue {
public:
    BoundedTaskQueue(int workers, int maxQueued) : maxQueued_(static_cast<std::size_t>(maxQueued)) {
        for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    }
    ~BoundedTaskQueue() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [&] { return queue_.size() < maxQueued_ || stopping_; });
        queue_.push_back(std::move(fn));
        ready_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        ready_.notify_all();
        space_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

private:
    void Work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !queue_.empty() || stopping_; });
                if (queue_.empty()) return;
                fn = std::move(queue_.front());
                queue_.pop_front();
                space_.notify_one();
            }
            fn();
        }
    }

    std::size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// An empty body is a call without one; anything else must be an envelope that opens.
std::optional<std::string> OpenBody(const std::string& body, const std::string& passPhrase) {
    if (body.empty()) return std::string();
    return WireEnvelope::Open(body, passPhrase);
}

// Why the address cannot be listened on, as the system says it: the listener reports only that it
// failed, so the steps are tried once more here to name the reason.
std::string ListenFailure(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0)
        return std::string("the address cannot be resolved (") + gai_strerror(rc) + ")";
    std::string reason = "the listener could not be set up";
    const int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd < 0) {
        reason = std::strerror(errno);
    } else {
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 1) != 0) reason = std::strerror(errno);
        close(fd);
    }
    freeaddrinfo(found);
    return reason;
}

// The balancer appends the address it saw to X-Forwarded-For, so the last entry is the one to
// believe; anything before it came from the client.
std::string PlayerAddress(const httplib::Request& req, const std::vector<std::string>& trustedProxies) {
    if (std::find(trustedProxies.begin(), trustedProxies.end(), req.remote_addr) == trustedProxies.end()) return req.remote_addr;
    const std::string forwarded = req.get_header_value("X-Forwarded-For");
    std::string last = forwarded.substr(forwarded.rfind(',') == std::string::npos ? 0 : forwarded.rfind(',') + 1);
    last.erase(0, last.find_first_not_of(' '));
    last.erase(last.find_last_not_of(' ') + 1);
    return last.empty() ? req.remote_addr : last;
}

} // namespace

struct GameServer::Http {
    std::unique_ptr<httplib::Server> server;
};

GameServer::GameServer(ServerConfig config) : config_(std::move(config)) {
    accessLog_ = config_.accessLog;
    if (config_.passPhrase.empty()) throw std::runtime_error("the server needs the cipher pass phrase");
    if (config_.workers <= 0) config_.workers = std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
    db_ = Database::Open(config_.database);
    http_ = std::make_unique<Http>();
    const bool tls = !config_.tlsCert.empty();
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    if (tls) http_->server = std::make_unique<httplib::SSLServer>(config_.tlsCert.c_str(), config_.tlsKey.c_str());
#else
    if (tls) throw std::runtime_error("this build has no TLS support");
#endif
    if (!http_->server) http_->server = std::make_unique<httplib::Server>();
    if (!http_->server->is_valid()) throw std::runtime_error("the TLS certificate or key cannot be used");
    config_.service.secureCookies = config_.service.secureCookies || tls;
}

GameServer::~GameServer() { Stop(); }

void GameServer::Bind() {
    if (bound_) return;
    httplib::Server& s = *http_->server;
    const int workers = config_.workers;
    const int queued = config_.maxQueued;
    s.new_task_queue = [workers, queued] { return new BoundedTaskQueue(workers, queued); };
    s.set_payload_max_length(config_.maxBodyBytes);
    s.set_read_timeout(config_.readTimeoutSeconds, 0);
    s.set_write_timeout(config_.readTimeoutSeconds, 0);
    s.set_keep_alive_timeout(config_.keepAliveSeconds);
    s.set_keep_alive_max_count(1000);
    // Replies go out at once rather than waiting for the client's delayed acknowledgement;
    // accepted sockets inherit the option from the listener.
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    });

    if (config_.port == 0) {
        port_ = s.bind_to_any_port(config_.host);
    } else {
        port_ = s.bind_to_port(config_.host, config_.port) ? config_.port : -1;
    }
    if (port_ <= 0)
        throw std::runtime_error("cannot listen on " + config_.host + ":" + std::to_string(config_.port) + ": " +
                                 ListenFailure(config_.host, config_.port));
    if (config_.service.publicUrl.empty()) config_.service.publicUrl = BaseUrl();
    api_ = std::make_unique<Api>(*db_, config_.service);
    std::function<std::int64_t()> clock = config_.service.nowMs;
    if (!clock)
        clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
    mailer_ = std::make_unique<Mailer>(*db_, config_.smtp, clock);

    const std::string pass = config_.passPhrase;
    Api& api = *api_;
    const std::vector<std::string> proxies = config_.trustedProxies;
    GameServer* self = this;
    auto apiCall = [&api, pass, proxies, self](const httplib::Request& req, httplib::Response& res) {
        const auto started = std::chrono::steady_clock::now();
        ServiceCall call;
        call.method = req.method;
        call.path = req.path;
        call.remoteAddress = PlayerAddress(req, proxies);
        try {
            std::optional<std::string> body = OpenBody(req.body, pass);
            if (!body) {
                res.set_content(WireEnvelope::Seal(FailureReply(req.path, failure::INVALID_REQUEST), pass), "application/json");
                self->Record(req, call.remoteAddress, res.status, started);
                return;
            }
            call.body = std::move(*body);
            for (const auto& [k, v] : req.params) call.query.emplace(k, v);
            call.cookieHeader = req.get_header_value("Cookie");
            ServiceReply reply = api.Handle(call);
            res.status = reply.status;
            if (reply.setCookie) res.set_header("Set-Cookie", *reply.setCookie);
            res.set_header("Cache-Control", "no-store");
            res.set_content(WireEnvelope::Seal(reply.json, pass), "application/json");
        } catch (...) {
            // The exception handler answers 500.
            self->Record(req, call.remoteAddress, 500, started);
            throw;
        }
        self->Record(req, call.remoteAddress, res.status, started);
    };
    auto page = [&api](const httplib::Request& req, httplib::Response& res) {
        // The page carries the token: no referrer, no outside resources, no framing.
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Content-Security-Policy", "default-src 'none'; form-action 'self'; frame-ancestors 'none'");
        res.set_header("Cache-Control", "no-store");
        if (req.method == "GET") {
            res.set_content(api.ResetPage(req.get_param_value("token")), "text/html; charset=utf-8");
        } else {
            res.set_content(api.ResetSubmit(req.get_param_value("token"), req.get_param_value("password"),
                                                req.get_param_value("repeat")),
                            "text/html; charset=utf-8");
        }
    };
    s.Get(std::string(routes::API_PREFIX) + ".*", apiCall);
    s.Post(std::string(routes::API_PREFIX) + ".*", apiCall);
    s.Get(std::string(routes::RESET_PAGE), page);
    s.Post(std::string(routes::RESET_PAGE), page);
    s.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
    // The catalogue's icons, which the operators upload in the console: the client's default icon
    // base is this server's, so that More Games shows them against any server.
    Database& db = *db_;
    s.Get(R"(/icons/([A-Za-z0-9._-]+)\.png)", [&db](const httplib::Request& req, httplib::Response& res) {
        std::optional<std::string> png = Operations(db, [] { return std::int64_t{0}; }).Icon(req.matches[1]);
        if (!png) {
            res.status = 404;
            res.set_content("no such icon\n", "text/plain");
            return;
        }
        res.set_header("Cache-Control", "max-age=300");
        res.set_content(*png, "image/png");
    });
    s.set_error_handler(httplib::Server::HandlerWithResponse([pass](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const char* code = res.status == 413 ? failure::REQUEST_TOO_LARGE : res.status == 404 ? failure::NOT_FOUND : failure::BAD_REQUEST;
        res.set_content(WireEnvelope::Seal(FailureReply(req.path, code), pass), "application/json");
        return httplib::Server::HandlerResponse::Handled;
    }));
    Metrics* metrics = config_.metrics;
    s.set_exception_handler([pass, metrics](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        // The message names what failed (a statement, a file), never a value of the request.
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const SqlError& e) {
            if (metrics) metrics->CountDatabaseError();
            Log::Error(std::string("a call to ") + req.path + " failed: " + e.what());
        } catch (const std::exception& e) {
            Log::Error(std::string("a call to ") + req.path + " failed: " + e.what());
        } catch (...) {
            Log::Error(std::string("a call to ") + req.path + " failed");
        }
        res.status = 500;
        res.set_content(WireEnvelope::Seal(FailureReply(req.path, failure::SERVER_ERROR), pass), "application/json");
    });
    bound_ = true;
}

void GameServer::Start() {
    Bind();
    listenEnded_ = false;
    thread_ = std::thread([this] {
        try {
            http_->server->listen_after_bind();
        } catch (const std::exception& e) {
            Log::Error(std::string("the game server stopped serving: ") + e.what());
        }
        listenEnded_ = true;
    });
    // Stop() before the loop runs would be lost, so Start returns once it runs, or throws when
    // the loop ended before it was seen running.
    while (!http_->server->is_running() && !listenEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (listenEnded_) {
        thread_.join();
        throw std::runtime_error("the game server on " + config_.host + ":" + std::to_string(port_) + " stopped listening at once");
    }
}

void GameServer::Run() {
    Bind();
    http_->server->listen_after_bind();
}

void GameServer::Stop() {
    if (http_ && http_->server) http_->server->stop();
    if (thread_.joinable()) thread_.join();
    mailer_.reset();
}

void GameServer::Record(const httplib::Request& req, const std::string& address, int status,
                        std::chrono::steady_clock::time_point started) {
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
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    auto* tls = dynamic_cast<httplib::SSLServer*>(http_->server.get());
    if (!tls) return "the server has no TLS listener";
    // Tried on a context of its own first, so that a broken pair leaves the old one in use.
    SSL_CTX* probe = SSL_CTX_new(TLS_server_method());
    const bool usable = probe && SSL_CTX_use_certificate_chain_file(probe, config_.tlsCert.c_str()) == 1 &&
                        SSL_CTX_use_PrivateKey_file(probe, config_.tlsKey.c_str(), SSL_FILETYPE_PEM) == 1 &&
                        SSL_CTX_check_private_key(probe) == 1;
    SSL_CTX_free(probe);
    if (!usable) return "the certificate " + config_.tlsCert + " or its key cannot be used; the old one stays";
    SSL_CTX* ctx = tls->ssl_context();
    if (SSL_CTX_use_certificate_chain_file(ctx, config_.tlsCert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, config_.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1)
        return "the certificate " + config_.tlsCert + " could not be loaded";
    return {};
#else
    return "this build has no TLS support";
#endif
}

std::string GameServer::BaseUrl() const {
    return std::string(config_.tlsCert.empty() ? "http" : "https") + "://" + config_.host + ":" + std::to_string(port_) + "/";
}

} // namespace skewer::backend
