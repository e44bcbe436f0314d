#pragma once
#include <optional>
#include <string>
#include <vector>

#include "types/Json.hpp"

namespace skewer {

// One entry of the maker's game catalogue. JSON keys are the field names, in this order; the
// more-games screen stores lists of them in the same form.
struct GameItem {
    std::optional<std::string> StoreId;  // the Android package identifier
    std::optional<std::string> GameId;   // the identifier at the server; names the icon file
    std::optional<std::string> GameName;
    bool isFeatured = false;

    // Whether the entry can safely build store and icon URLs: `StoreId` a dotted package name
    // (two or more parts of a letter followed by letters, digits or "_"), `GameId` one or more of
    // [A-Za-z0-9_-].
    bool HasSafeIdentifiers() const;
};

// The catalogue reply.
struct MoreGamesResponse {
    bool Succeeded = false;
    std::optional<std::vector<GameItem>> GamesData;
};

void to_json(Json& j, const GameItem& v);
bool from_json(const Json& j, GameItem& v);
void to_json(Json& j, const MoreGamesResponse& v);
bool from_json(const Json& j, MoreGamesResponse& v);

} // namespace skewer
