#include "server/handlers/Api.hpp"

#include <chrono>
#include <map>
#include <stdexcept>
#include <string_view>

#include "protocol/FailureCodes.hpp"
#include "protocol/GameRules.hpp"
#include "protocol/Routes.hpp"
#include "server/handlers/Handlers.hpp"
#include "server/storage/GameStore.hpp"
#include "server/storage/ServerStore.hpp"

namespace skewer::backend {

namespace {

using Handler = ServiceReply (*)(HandlerContext&, const ServiceCall&);

// Every route of the protocol's table and its handler.
const std::pair<const Route&, Handler> BINDINGS[] = {
    {routes::ServerStatus, ServerStatus},
    {routes::AllGames, AllGames},
    {routes::CreateAccountWithEmail, CreateAccountWithEmail},
    {routes::LoginEmail, LoginEmail},
    {routes::Login, LoginProvider},
    {routes::LinkProvider, LinkProvider},
    {routes::RequestPasswordReset, RequestPasswordReset},
    {routes::RequestEmailVerification, RequestEmailVerification},
    {routes::VerifyAccount, VerifyAccount},
    {routes::SignOut, SignOut},
    {routes::SetUsername, SetUsername},
    {routes::SetReferral, SetReferral},
    {routes::RegisterPoints, RegisterPoints},
    {routes::SyncOfflinePoints, SyncOfflinePoints},
    {routes::RequestWithdraw, RequestWithdraw},
    {routes::WithdrawPriceQuotes, WithdrawPriceQuotes},
    {routes::UserPendingWithdraw, UserPendingWithdraw},
    {routes::WithdrawHistory, WithdrawHistory},
    {routes::WithdrawHistoryCount, WithdrawHistoryCount},
};

const std::map<std::string_view, Handler>& HandlerOfPath() {
    static const std::map<std::string_view, Handler> byPath = [] {
        std::map<std::string_view, Handler> m;
        for (const auto& [route, handler] : BINDINGS) m.emplace(route.path, handler);
        for (const Route& r : routes::ALL)
            if (!m.count(r.path)) throw std::logic_error("the route " + std::string(r.path) + " has no handler");
        return m;
    }();
    return byPath;
}

// Shared by every process of the deployment: the first one to start makes them.
std::string SeedDeployment(Database& db) {
    return db.Transaction([&](SqlConnection& c) {
        ServerStore::AddConfigIfMissing(c, "session_secret", Secrets::RandomHex(32));
        SeedWithdrawSettings(c);
        GameStore::AddSettingsIfMissing(c, GameRules::GAME_ID, 1, ToJson(GameRules::BuiltInSettings(GameRules::GAME_ID)));
        return *ServerStore::Config(c, "session_secret");
    });
}

ServiceOptions WithClock(ServiceOptions options) {
    if (!options.nowMs)
        options.nowMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
    return options;
}

} // namespace

Api::Api(Database& db, ServiceOptions options) {
    HandlerOfPath();
    context_ = std::make_unique<HandlerContext>(db, WithClock(std::move(options)), SeedDeployment(db));
}

Api::~Api() = default;

ServiceReply Api::Handle(const ServiceCall& call) {
    const Route* route = FindRoute(call.path);
    if (!route || !route->Accepts(call.method)) {
        ServiceReply r{FailureReply(call.path, failure::NOT_FOUND)};
        r.status = 404;
        return r;
    }
    try {
        return HandlerOfPath().at(route->path)(*context_, call);
    } catch (const Refusal& r) {
        return ServiceReply{FailureReply(route->failure, r.code)};
    }
}

std::string Api::ResetPage(const std::string& token) { return backend::ResetPage(*context_, token); }

std::string Api::ResetSubmit(const std::string& token, const std::string& password, const std::string& repeat) {
    return backend::ResetSubmit(*context_, token, password, repeat);
}

} // namespace skewer::backend
