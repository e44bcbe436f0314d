#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "server/ProviderTokens.hpp"
#include "server/Secrets.hpp"
#include "server/storage/Sql.hpp"

namespace skewer::backend {

// What a server process needs to know; everything else lives in the database.
struct ServiceOptions {
    // Where reset links point: the base URL under which players reach this server, ending in "/".
    std::string publicUrl;
    // Cookies get `Secure` when the server (or the balancer in front of it) speaks TLS.
    bool secureCookies = false;
    std::int64_t sessionSeconds = 30LL * 24 * 3600;
    PasswordCost passwordCost;
    // Sign-in and sign-up attempts from one address in a minute.
    int signInsPerAddressPerMinute = 30;
    // The clock in Unix milliseconds; tests move it.
    std::function<std::int64_t()> nowMs;
    ProviderTrust providers;
};

// One call as the HTTP layer hands it over: the body already out of its envelope.
struct ServiceCall {
    std::string method;
    std::string path;  // "/api/user/RegisterPoints"
    std::multimap<std::string, std::string> query;
    std::string body;
    std::string cookieHeader;
    std::string remoteAddress;

    std::string Param(const std::string& name) const;
    bool Has(const std::string& name) const { return query.count(name) > 0; }
};

struct ServiceReply {
    std::string json;                       // the reply record, to be enveloped
    std::optional<std::string> setCookie;  // a Set-Cookie header value
    int status = 200;
};

struct HandlerContext;

// The game's endpoints, each route of the protocol's table bound to its handler (handlers/*.cpp),
// over one database. Stateless between calls apart from what the database holds, so that any
// process serves any call.
class Api {
public:
    // Seeds what the deployment shares when the database has none yet (the session secret, the
    // withdrawal settings, the game's built-in settings). Throws std::logic_error when a route of
    // the table has no handler.
    Api(Database& db, ServiceOptions options);
    ~Api();

    // The reply to a call; a call that no route takes is a 404 in the failure record of its path.
    ServiceReply Handle(const ServiceCall& call);

    // The password reset page: the form, and the form's answer. HTML.
    std::string ResetPage(const std::string& token);
    std::string ResetSubmit(const std::string& token, const std::string& password, const std::string& repeat);

private:
    std::unique_ptr<HandlerContext> context_;
};

} // namespace skewer::backend
