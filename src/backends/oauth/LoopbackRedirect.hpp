#pragma once
#include <optional>
#include <string>

namespace skewer {

// A one-shot HTTP listener on 127.0.0.1 with a port of the system's choosing, where the browser
// lands after the provider's consent page. It never blocks: Poll accepts and reads what has
// arrived and returns the request target of the first complete GET for the redirect path.
class LoopbackRedirect {
public:
    LoopbackRedirect() = default;
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    bool Open(std::string& error);
    int port() const { return port_; }
    // "http://127.0.0.1:<port>/"
    std::string RedirectUri() const;
    // The target ("/?code=...&state=...") of a GET to "/", once one has fully arrived; the browser
    // gets `page` in answer. Other paths get 404 and are ignored.
    std::optional<std::string> Poll(const std::string& page);
    void Close();

private:
    void Drop();
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
    std::string received_;
};

} // namespace skewer
