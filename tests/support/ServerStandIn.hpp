#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/HttpsTestServer.hpp"

namespace skewer::testing {

// A game server that answers as the test says: on loopback over HTTPS (HttpsTestServer), reading
// and writing the real encrypted envelope. Each path answers with a reply that the test sets: a
// record, a failure code, an empty body, garbage, or no answer at all (the client's timeout runs
// out). Every request is recorded with its body decrypted, as the server reads it.
//
//   ServerStandIn server;                                   // the game's server from now on
//   server.Answer("api/user/RegisterPoints", ServerStandIn::Failure("NETWORK_ERROR"));
//   server.AnswerOnce("api/user/RegisterPoints", ServerStandIn::Record(ToJson(reply)));
//   ... server.Received("api/user/RegisterPoints")[0].body ...
//
// A path without a reply set answers 404 with an empty body. Paths are given without the leading
// "/" and without the query, as the client's services name them.
class ServerStandIn {
public:
    struct Reply {
        enum class Kind { Body, NoAnswer };
        Kind kind = Kind::Body;
        int status = 200;
        std::string body;  // sent as it is
    };
    // `json` in the envelope.
    static Reply Record(const std::string& json, int status = 200);
    // {"Succeeded":false,"ErrorMessage":code} in the envelope.
    static Reply Failure(const std::string& code, int status = 200);
    // {"Succeeded":false} in the envelope: a failure that names no code.
    static Reply FailureWithoutCode();
    static Reply Empty(int status = 200);
    // A body that is not an envelope at all.
    static Reply Garbage(const std::string& body = "<html>502 Bad Gateway</html>", int status = 502);
    // An envelope whose decrypted content is not a record.
    static Reply EnvelopedGarbage(const std::string& content = "not a record {");
    // No reply until the client gives up (keep the client's "request_timeout" short).
    static Reply NoAnswer();

    // One request as the server read it.
    struct Request {
        std::string method;
        std::string path;   // without "/" and the query
        std::string query;  // after "?", as sent
        std::optional<std::string> body;  // decrypted; absent when the body was no envelope
        std::string rawBody;
    };

    ServerStandIn();
    ~ServerStandIn();
    // Points the client at this server again (after the process's settings were reset).
    void UseAsGameServer() const;
    ServerStandIn(const ServerStandIn&) = delete;
    ServerStandIn& operator=(const ServerStandIn&) = delete;

    // Every request to `path` from now on gets `reply`, after the ones queued with AnswerOnce.
    void Answer(const std::string& path, Reply reply);
    // The next request to `path` gets `reply` (queued in order, before the standing reply).
    void AnswerOnce(const std::string& path, Reply reply);
    // Requests to `path` wait (recorded, unanswered) until Release; for requests in flight at once.
    void Hold(const std::string& path);
    void Release(const std::string& path);

    std::vector<Request> Received(const std::string& path) const;
    std::vector<Request> AllReceived() const;
    std::size_t Count(const std::string& path) const;
    // Replies sent so far to `path` (handlers that have returned).
    std::size_t Answered(const std::string& path) const;

    HttpsTestServer& https() { return server_; }

private:
    struct Script {
        std::deque<Reply> once;
        std::optional<Reply> standing;
    };
    void Route(const std::string& path);
    void Serve(const std::string& path, const httplib::Request& req, httplib::Response& res);

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::map<std::string, Script> scripts_;
    std::set<std::string> held_;
    std::vector<Request> received_;
    std::map<std::string, std::size_t> answered_;
    // Last, so that it stops (and its handlers end) before what they use goes.
    HttpsTestServer server_;
};

} // namespace skewer::testing
