/*
 * Answers requests from per-path scripts and records what arrived. The test's thread fills the
 * scripts, and the first reply set for a path also registers its GET and POST routes. Serve runs
 * on the HTTPS server's threads: it records the request, waits while the path is held, then picks
 * a reply. One mutex guards the scripts, holds, records and counts, and released_ wakes waiting
 * handlers.
 */
#include "support/ServerStandIn.hpp"

#include "support/Envelope.hpp"

namespace skewer::testing {

namespace {

// Drops one leading slash, so "/api/x" and "api/x" share one script.
std::string Trimmed(const std::string& path) { return !path.empty() && path[0] == '/' ? path.substr(1) : path; }

} // namespace

ServerStandIn::Reply ServerStandIn::Record(const std::string& json, int status) {
    return {Reply::Kind::Body, status, Envelope(json)};
}

ServerStandIn::Reply ServerStandIn::Failure(const std::string& code, int status) {
    // The code is pasted into the JSON unescaped, so it must contain no quotes or backslashes.
    return Record(R"({"Succeeded":false,"ErrorMessage":")" + code + R"("})", status);
}

ServerStandIn::Reply ServerStandIn::FailureWithoutCode() { return Record(R"({"Succeeded":false})"); }

ServerStandIn::Reply ServerStandIn::Empty(int status) { return {Reply::Kind::Body, status, ""}; }

ServerStandIn::Reply ServerStandIn::Garbage(const std::string& body, int status) {
    return {Reply::Kind::Body, status, body};
}

ServerStandIn::Reply ServerStandIn::EnvelopedGarbage(const std::string& content) {
    return {Reply::Kind::Body, 200, Envelope(content)};
}

ServerStandIn::Reply ServerStandIn::NoAnswer() { return {Reply::Kind::NoAnswer, 200, ""}; }

ServerStandIn::ServerStandIn() { server_.UseAsGameServer(); }

void ServerStandIn::UseAsGameServer() const { server_.UseAsGameServer(); }

ServerStandIn::~ServerStandIn() {
    {
        // Frees handlers waiting in Serve before the member server_ is destroyed, as stopping it
        // has to wait for its handlers to end.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        held_.clear();
    }
    released_.notify_all();
}

void ServerStandIn::Route(const std::string& path) {
    // Called with the mutex held; a route is set once per path.
    if (scripts_.count(path)) return;
    // The empty entry marks the path as routed. Serve looks replies up at request time, so later
    // changes need no new route.
    scripts_[path];
    auto handler = [this, path](const httplib::Request& req, httplib::Response& res) { Serve(path, req, res); };
    server_.OnGet("/" + path, handler);
    server_.OnPost("/" + path, handler);
}

void ServerStandIn::Answer(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    Route(Trimmed(path));
    scripts_[Trimmed(path)].standing = std::move(reply);
}

void ServerStandIn::AnswerOnce(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    Route(Trimmed(path));
    scripts_[Trimmed(path)].once.push_back(std::move(reply));
}

void ServerStandIn::Hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Only routed paths reach Serve, so a hold acts on paths that have been given a reply.
    held_.insert(Trimmed(path));
}

void ServerStandIn::Release(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        held_.erase(Trimmed(path));
    }
    released_.notify_all();
}

void ServerStandIn::Serve(const std::string& path, const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex_);
    const std::size_t q = req.target.find('?');
    // Recorded before the wait, so a test can see a held request arrive and then release it.
    received_.push_back({req.method, path, q == std::string::npos ? "" : req.target.substr(q + 1),
                         req.body.empty() ? std::optional<std::string>() : OpenEnvelope(req.body), req.body});
    // The wait gives up the mutex, and the reply is chosen only afterwards, so one set during the
    // hold still counts.
    released_.wait(lock, [&] { return stopping_ || !held_.count(path); });

    Script& script = scripts_[path];
    Reply reply;
    // With A queued once and B standing, three requests get A, B, B.
    if (!script.once.empty()) {
        reply = std::move(script.once.front());
        script.once.pop_front();
    } else if (script.standing) {
        reply = *script.standing;
    } else {
        reply = {Reply::Kind::Body, 404, ""};
    }
    if (reply.kind == Reply::Kind::NoAnswer) {
        // Sleeping with the mutex held would block every other request and the test's own calls.
        lock.unlock();
        server_.SleepUnlessStopping(60);
        lock.lock();
        res.status = 204;  // the client has given up long before
    } else {
        res.status = reply.status;
        res.set_content(reply.body, "application/json");
    }
    ++answered_[path];
}

std::vector<ServerStandIn::Request> ServerStandIn::Received(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<Request> out;
    for (const Request& r : received_)
        if (r.path == Trimmed(path)) out.push_back(r);
    return out;
}

std::vector<ServerStandIn::Request> ServerStandIn::AllReceived() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::size_t ServerStandIn::Count(const std::string& path) const { return Received(path).size(); }

std::size_t ServerStandIn::Answered(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = answered_.find(Trimmed(path));
    return it == answered_.end() ? 0 : it->second;
}

} // namespace skewer::testing
