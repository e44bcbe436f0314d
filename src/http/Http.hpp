#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "engine/Tasks.hpp"

namespace skewer {

enum class HttpMethod { Get, Post };

// One request. Certificates are always validated (see HttpClient::SetCaFile); redirects are not
// followed.
struct HttpRequestOptions {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    // Sent as is for a POST, also when empty; ignored for a GET.
    std::string body;
    // At most one request header, "Name: value"; empty for none.
    std::string header;
    // Whole seconds for the whole transfer (connect, TLS, upload, reply); 0 or less: no limit.
    int timeoutSeconds = 0;
};

struct HttpResponse {
    // True when a reply arrived, whatever its status. False for no connection, a failed TLS
    // handshake, the timeout, or a reply over the size cap.
    bool received = false;
    // Why nothing was received, for the log.
    std::string error;
    long status = 0;
    // The reply body as it came.
    std::string bytes;
    // The body as UTF-8 text: invalid sequences become U+FFFD.
    std::string text() const;
};

namespace detail {
struct HttpTransfer;
}

// The handle of one request in flight. Destroying it (or Cancel) removes the transfer at once, so
// nothing is ever delivered to an owner that has gone away.
class HttpRequest {
public:
    HttpRequest() = default;
    explicit HttpRequest(std::shared_ptr<detail::HttpTransfer> transfer) : transfer_(std::move(transfer)) {}
    HttpRequest(HttpRequest&&) noexcept = default;
    HttpRequest& operator=(HttpRequest&& other) noexcept;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;
    ~HttpRequest();

    explicit operator bool() const { return transfer_ != nullptr; }
    // True once the transfer has ended, with a reply or a transport error.
    bool done() const;
    // The outcome; meaningful once done().
    const HttpResponse& response() const;
    void Cancel();

private:
    std::shared_ptr<detail::HttpTransfer> transfer_;
};

// The process's HTTP client, over libcurl's multi interface. All calls are made on the main
// thread; transfers advance only inside Poll, which never waits on a socket, so no frame blocks.
// Cookies that servers set are kept in memory and sent with every later request of the process
// (every request shares them); nothing is written to disk.
//
// Driving: Poll() performs at most once per engine frame (it checks the frame counter), so every
// task that waits for a reply may call it from its wait condition; the first caller in a frame
// does the work. HttpReply(request) is that wait. Outside a running app Poll performs on every
// call.
//
// Between apps (Statics reset) every transfer is dropped and the cookies, the connection cache
// and the CA file return to their initial state.
class HttpClient {
public:
    // Replies longer than this are cut off, logged, and count as a transport error.
    static constexpr std::size_t MAX_REPLY_BYTES = 1024u * 1024u;

    static HttpClient& Instance();

    // Starts a transfer; it makes progress on the next Poll.
    HttpRequest Send(HttpRequestOptions options);
    void Poll();
    // Performs now, regardless of the frame.
    void PollNow();
    // Transfers in flight.
    std::size_t Pending() const;

    // The certificate authorities to trust, as a PEM file, in place of the system trust store.
    // Empty: the setting "ca_file" if set, else the system trust store.
    static void SetCaFile(std::string path);

    struct Impl;

private:
    HttpClient();
    ~HttpClient() = delete;  // lives for the whole process
    std::unique_ptr<Impl> impl_;
};

// The wait of a task for a reply: `co_await HttpReply(request);`. It drives the client.
inline Until HttpReply(const HttpRequest& request) {
    return Until([&request] {
        HttpClient::Instance().Poll();
        return !request || request.done();
    });
}

} // namespace skewer
