/*
 * Asks the server for the catalogue and hands the caller a list or nothing. A transport failure,
 * an empty text and an unparsable one all leave the list absent, and the handler is called after
 * these checks whichever way they went.
 */
#include "api_client/GeneralHTTPService.hpp"

#include <utility>

#include "types/Log.hpp"

namespace skewer {

void GeneralHTTPService::FetchAllGames(GamesHandler completionCallback) {
    Get(
        allGamesEndpoint,
        [done = std::move(completionCallback)](std::optional<std::string> text) {
            std::optional<std::vector<GameItem>> games;
            if (text && !text->empty() && *text != NETWORK_ERROR) {
                if (std::optional<MoreGamesResponse> reply = ParseJson<MoreGamesResponse>(*text)) {
                    games = std::move(reply->GamesData);
                    if (games) {
                        // Entries are filtered inside the present list, so one that loses them all
                        // reaches the handler empty, not absent.
                        const std::size_t dropped =
                            std::erase_if(*games, [](const GameItem& g) { return !g.HasSafeIdentifiers(); });
                        if (dropped > 0)
                            Log::Error("the catalogue held " + std::to_string(dropped) +
                                       " entries with unusable store or game identifiers; they are left out");
                    }
                }
            }
            if (done) done(std::move(games));
        },
        true);
}

} // namespace skewer
