/*
 * Fetches the game catalogue as JSON text and hands the parsed list to a callback. One field
 * template per type drives both to_json and from_json, so the names read and written cannot
 * differ.
 */
#include "server/GeneralHTTPService.hpp"

namespace skewer {

template <class Io, class R> static bool GameItemFields(Io& io, R& v) {
    io("StoreId", v.StoreId);
    io("GameId", v.GameId);
    io("GameName", v.GameName);
    io("isFeatured", v.isFeatured);
    return io.Ok();
}

void to_json(Json& j, const GameItem& v) {
    JsonObjectWriter out(j);
    GameItemFields(out, v);
}

bool from_json(const Json& j, GameItem& v) {
    JsonObjectReader in(j);
    return GameItemFields(in, v);
}

template <class Io, class R> static bool MoreGamesResponseFields(Io& io, R& v) {
    io("Succeeded", v.Succeeded);
    io("GamesData", v.GamesData);
    return io.Ok();
}

void to_json(Json& j, const MoreGamesResponse& v) {
    JsonObjectWriter out(j);
    MoreGamesResponseFields(out, v);
}

bool from_json(const Json& j, MoreGamesResponse& v) {
    JsonObjectReader in(j);
    return MoreGamesResponseFields(in, v);
}

void GeneralHTTPService::FetchAllGames(GamesCallback completionCallback) {
    Get(
        allGamesEndpoint,
        [completionCallback = std::move(completionCallback)](std::optional<std::string> text) {
            // Missing text, empty text, NETWORK_ERROR and text that does not parse fall through to
            // the nullopt call at the end.
            if (text && !text->empty() && *text != NETWORK_ERROR)
                if (std::optional<MoreGamesResponse> reply = ParseJson<MoreGamesResponse>(*text)) {
                    completionCallback(reply->GamesData);
                    // Without this return the callback would run a second time, with nullopt.
                    return;
                }
            completionCallback(std::nullopt);
        },
        true);
}

} // namespace skewer
