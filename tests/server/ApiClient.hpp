/*
 * Wraps an HTTP connection so that tests can exchange typed records with the game server. Records
 * are turned into JSON, sealed in an envelope and posted; replies pass through Send, which notes
 * the status and cookie before decrypting, and then through Parse. The cookie from one reply is
 * sent with the next request, so the order of calls decides which session a request belongs to.
 */
#pragma once
#include <httplib.h>

#include <optional>
#include <string>

#include "types/Json.hpp"
#include "api_client/BaseHTTPService.hpp"

namespace skewer::testing {

// A player's connection to the game server for the end-to-end tests: the client's own envelope
// and records over plain HTTP, keeping the session cookie the way the game's HTTP client does.
class ApiClient {
public:
    explicit ApiClient(int port) : http_("127.0.0.1", port) { http_.set_read_timeout(30, 0); }

    // The decrypted reply; std::nullopt when no envelope came back.
    std::optional<std::string> Post(const std::string& path, const std::string& content) {
        return Send(http_.Post(path.c_str(), Headers(), BaseHTTPService::MakeEnvelope(content, true), "application/json"));
    }
    // Sends the body as it stands, without an envelope, for requests the game's client would not
    // make.
    std::optional<std::string> PostRaw(const std::string& path, const std::string& body) {
        return Send(http_.Post(path.c_str(), Headers(), body, "application/json"));
    }
    std::optional<std::string> Get(const std::string& pathAndQuery) { return Send(http_.Get(pathAndQuery.c_str(), Headers())); }

    template <class R> R PostAs(const std::string& path, const std::string& content) { return Parse<R>(Post(path, content)); }
    template <class R, class B> R PostRecord(const std::string& path, const B& body) { return PostAs<R>(path, ToJson(body)); }
    template <class R> R GetAs(const std::string& pathAndQuery) { return Parse<R>(Get(pathAndQuery)); }

    const std::string& cookie() const { return cookie_; }
    void SetCookie(std::string c) { cookie_ = std::move(c); }
    const std::string& lastSetCookie() const { return lastSetCookie_; }
    int lastStatus() const { return lastStatus_; }

private:
    // A missing reply and one that does not parse both become a default-made R, so a test sees
    // empty fields instead of a crash.
    template <class R> static R Parse(const std::optional<std::string>& text) {
        std::optional<R> r = text ? ParseJson<R>(*text) : std::nullopt;
        return r ? *r : R{};
    }
    httplib::Headers Headers() const {
        httplib::Headers h;
        if (!cookie_.empty()) h.emplace("Cookie", cookie_);
        return h;
    }
    std::optional<std::string> Send(const httplib::Result& res) {
        // On a transport failure the status and cookie of the previous reply stay in place.
        if (!res) return std::nullopt;
        lastStatus_ = res->status;
        // Becomes empty when the reply sets no cookie, while cookie_ keeps the session.
        lastSetCookie_ = res->get_header_value("Set-Cookie");
        if (!lastSetCookie_.empty()) {
            // Keeps only name and value: "s=abc; HttpOnly" is stored as "s=abc". An empty value,
            // as in "s=; Max-Age=0", clears the cookie, so later requests carry none.
            const std::string pair = lastSetCookie_.substr(0, lastSetCookie_.find(';'));
            cookie_ = pair.substr(pair.find('=') + 1).empty() ? std::string() : pair;
        }
        return BaseHTTPService::decryptData(res->body);
    }

    httplib::Client http_;
    std::string cookie_;
    std::string lastSetCookie_;
    int lastStatus_ = 0;
};

} // namespace skewer::testing
