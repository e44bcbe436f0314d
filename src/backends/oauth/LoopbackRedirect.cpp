/*
 * Serves as a tiny HTTP server on loopback that catches the browser's redirect at the end of a
 * sign-in. Open binds a port, RedirectUri names it, and repeated Poll calls accept one connection
 * at a time and collect its request without blocking. Poll returns the request target once, after
 * answering the browser; partial requests are kept between calls. Drop ends a connection, while
 * Close ends the listener too.
 */
#include "backends/oauth/LoopbackRedirect.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace skewer {
namespace {
// Bounds what one connection can make received_ hold; beyond it Poll drops the connection.
constexpr std::size_t MAX_REQUEST_BYTES = 16 * 1024;

// send may take only part of the text, hence the loop. An error ends it silently, and MSG_NOSIGNAL
// keeps a browser that has already closed from raising SIGPIPE.
void SendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}
} // namespace

LoopbackRedirect::~LoopbackRedirect() { Close(); }

bool LoopbackRedirect::Open(std::string& error) {
    // Lets Open be called again without leaking the earlier listener.
    Close();
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from another machine
    // Port 0 lets the system choose a free port; getsockname then writes the chosen one back into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The message is built before Close, whose own system calls could overwrite errno.
        error = std::string("the sign-in redirect cannot listen on loopback: ") + std::strerror(errno);
        Close();
        return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
}

std::string LoopbackRedirect::RedirectUri() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// Also clears the received bytes, so the next connection does not start with the remains of this
// one.
void LoopbackRedirect::Drop() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
    received_.clear();
}

std::optional<std::string> LoopbackRedirect::Poll(const std::string& page) {
    if (listener_ < 0) return std::nullopt;
    if (client_ < 0) {
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client_ < 0) return std::nullopt;
    }
    char buffer[4096];
    // Reads until the socket has nothing more for now; only EAGAIN or EWOULDBLOCK reaches the
    // break, and the connection stays open.
    for (;;) {
        const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
        if (n > 0) {
            received_.append(buffer, static_cast<std::size_t>(n));
            if (received_.size() > MAX_REQUEST_BYTES) {
                Drop();
                return std::nullopt;
            }
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            Drop();  // closed before a whole request arrived
            return std::nullopt;
        }
        break;
    }
    // The blank line ends the headers. Until it arrives, client_ and received_ are kept and a
    // later Poll continues.
    if (received_.find("\r\n\r\n") == std::string::npos) return std::nullopt;
    // "GET <target> HTTP/1.1"
    const std::size_t sp1 = received_.find(' ');
    // For "GET /?code=x HTTP/1.1" the spaces are at 3 and 12, so the target is the 8 characters
    // from index 4.
    const std::size_t sp2 = sp1 == std::string::npos ? sp1 : received_.find(' ', sp1 + 1);
    const std::string method = received_.substr(0, sp1);
    const std::string target = sp2 == std::string::npos ? "" : received_.substr(sp1 + 1, sp2 - sp1 - 1);
    // Other requests, such as a browser's for /favicon.ico, get a 404 and the listener goes on
    // waiting for the redirect.
    const bool redirect = method == "GET" && (target == "/" || target.rfind("/?", 0) == 0);
    if (redirect) {
        SendAll(client_, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                         "Connection: close\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page);
    } else {
        SendAll(client_, "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    }
    Drop();
    if (!redirect) return std::nullopt;
    return target;
}

// Can be called repeatedly, since -1 marks a closed descriptor. port_ is left alone, so
// RedirectUri still works afterwards.
void LoopbackRedirect::Close() {
    Drop();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

} // namespace skewer
