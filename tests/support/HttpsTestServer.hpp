#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace skewer::testing {

// A real HTTPS server on a free loopback port, for tests of everything that talks to the game
// server. At construction it makes its own certificate authority and a server certificate for
// 127.0.0.1 and localhost (EC P-256, made with OpenSSL at test time), writes the authority to a
// temporary PEM file and starts serving in its own thread.
//
//   HttpsTestServer server;
//   server.UseAsGameServer();  // server_url setting + trust its CA
//   server.OnPost("/api/auth/login", [](const httplib::Request& req, httplib::Response& res) {
//       res.set_content(Envelope(R"({"Succeeded":true})"), "application/json");
//   });
//
// Handlers run on the server's threads: whatever they share with the test must be synchronised
// (the recorded requests below are). Routes may be set at any time. A path without a route gets
// 404 with an empty body. Connections are not kept alive, so the server stops at once.
class HttpsTestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // One request as the server saw it.
    struct SeenRequest {
        std::string method;
        std::string path;    // without the query
        std::string target;  // as sent, with the query
        std::string body;
        httplib::Headers headers;
        std::size_t HeaderCount(const std::string& name) const;
        std::string Header(const std::string& name) const;
    };

    HttpsTestServer();
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:<port>/"
    std::string BaseUrl() const;
    // The PEM file of this server's certificate authority.
    const std::string& CaFile() const { return caFile_; }

    // Makes the client trust this server's authority (HttpClient::SetCaFile).
    void Trust() const;
    // Trust() and the "server_url" and "dev_server_url" settings pointed at BaseUrl() and at
    // BaseUrl() + "dev/".
    void UseAsGameServer() const;

    void On(const std::string& method, const std::string& path, Handler handler);
    void OnGet(const std::string& path, Handler handler) { On("GET", path, std::move(handler)); }
    void OnPost(const std::string& path, Handler handler) { On("POST", path, std::move(handler)); }

    std::vector<SeenRequest> Requests() const;
    std::size_t RequestCount() const;
    // Replies sent so far (a handler has returned).
    std::size_t ReplyCount() const;

    // For handlers that stall: sleeps up to `seconds`, returning early (false) when the server is
    // being stopped, so that a test never waits for a sleeping handler at its end.
    bool SleepUnlessStopping(double seconds);

private:
    struct Route {
        std::string method;
        std::string path;
        Handler handler;
    };

    void Dispatch(const httplib::Request& req, httplib::Response& res);

    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::string caFile_;

    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopRequested_ = false;
    std::vector<Route> routes_;
    std::vector<SeenRequest> seen_;
    std::size_t replies_ = 0;
};

// A second, unrelated authority in a PEM file: a client that trusts only it rejects every
// HttpsTestServer. Deleted with the returned guard.
class ForeignCaFile {
public:
    ForeignCaFile();
    ~ForeignCaFile();
    ForeignCaFile(const ForeignCaFile&) = delete;
    ForeignCaFile& operator=(const ForeignCaFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace skewer::testing
