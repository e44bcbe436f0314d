#include "protocol/AccountRecords.hpp"
#include "protocol/FailureCodes.hpp"
#include "server/handlers/Handlers.hpp"
#include "server/storage/GameStore.hpp"

namespace skewer::backend {

ServiceReply ServerStatus(HandlerContext& h, const ServiceCall& call) {
    return h.db.WithConnection([&](SqlConnection& c) {
        const std::string gameId = call.Param("gameId");
        AuthenticationResponse r;
        r.NotificationToken = "";
        if (!GameStore::GameExists(c, gameId)) {
            r.ErrorMessage = failure::UNKNOWN_GAME;
            return ServiceReply{ToJson(r)};
        }
        r.Succeeded = true;
        r.gameSettings = h.SettingsIfNewer(c, gameId, call.Param("gameSettingsVersion"));
        return ServiceReply{ToJson(r)};
    });
}

} // namespace skewer::backend
