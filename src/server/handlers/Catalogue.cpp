#include "protocol/CatalogueRecords.hpp"
#include "server/handlers/Handlers.hpp"
#include "server/storage/GameStore.hpp"

namespace skewer::backend {

ServiceReply AllGames(HandlerContext& h, const ServiceCall&) {
    return h.db.WithConnection([&](SqlConnection& c) {
        MoreGamesResponse r;
        r.Succeeded = true;
        r.GamesData.emplace();
        for (const GameStore::CatalogueEntry& e : GameStore::Catalogue(c)) {
            GameItem item;
            item.StoreId = e.storeId;
            item.GameId = e.gameId;
            item.GameName = e.name;
            item.isFeatured = e.featured;
            r.GamesData->push_back(std::move(item));
        }
        return ServiceReply{ToJson(r)};
    });
}

} // namespace skewer::backend
