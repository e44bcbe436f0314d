#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skewer::backend {

// One request as the transport hands it to the server, whole: headers and body arrived within
// the deadline.
struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // percent-decoded, without the query
    // The query's fields, and those of an application/x-www-form-urlencoded body.
    std::multimap<std::string, std::string> params;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;
    // 0, or the status of a request the transport could not take: 400 (not HTTP), 413 (body over
    // the limit). The path is known for a 413; the handler answers, and the connection closes.
    int refusal = 0;

    // The first value of a header (names without regard to case), or "".
    std::string Header(std::string_view name) const;
    // The first value of a field, or "".
    std::string Param(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Runs on a worker thread; may block (a transaction, the cipher).
using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: a free port
    std::string tlsCert, tlsKey;  // both empty: plain HTTP
    // Threads that run the handler; connections never hold one while they send or wait.
    int workers = 4;
    // Threads that read and write the connections (and run TLS).
    int ioThreads = 2;
    // A request (its headers and body, and the TLS handshake before the first) must arrive whole
    // within this time from its first byte; so must a reply be taken.
    std::chrono::milliseconds requestDeadline{10000};
    // An idle keep-alive connection is closed after this time.
    std::chrono::milliseconds keepAliveIdle{5000};
    std::size_t maxBodyBytes = 64 * 1024;
};

// The HTTP/1.1 (or HTTPS) listener of the game server: event-driven over Boost.Asio with
// Boost.Beast's parser, so that slow, idle and numerous connections cost a socket and a little
// memory, never a worker thread.
class HttpTransport {
public:
    // Throws std::runtime_error when the certificate or key cannot be used.
    HttpTransport(HttpOptions options, HttpHandler handler);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Listens (with the system's backlog) and returns the port; throws when it cannot.
    int Bind();
    // Serves on the transport's own threads until Stop().
    void Start();
    // Closes the listener and every connection, and waits for the running handlers.
    void Stop();
    // Reads the certificate and key files again for the connections to come; the reason when
    // they cannot be used, in which case the old pair stays in use.
    std::string ReloadCertificate();

    // The system's limit for a listener's queue of connections not yet accepted (somaxconn).
    static int SystemBacklog();

    struct Impl;  // the listener, the connections' threads and the workers

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace skewer::backend
