#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/types/Json.hpp"
#include "server/BaseHTTPService.hpp"

namespace skewer {

// One entry of the maker's catalogue.
struct GameItem {
    std::optional<std::string> StoreId;
    std::optional<std::string> GameId;
    std::optional<std::string> GameName;
    bool isFeatured = false;
};

// The catalogue reply.
struct MoreGamesResponse {
    bool Succeeded = false;
    std::optional<std::vector<std::optional<GameItem>>> GamesData;
};

void to_json(Json& j, const GameItem& v);
bool from_json(const Json& j, GameItem& v);
void to_json(Json& j, const MoreGamesResponse& v);
bool from_json(const Json& j, MoreGamesResponse& v);

using GameList = std::vector<std::optional<GameItem>>;

// The catalogue endpoint.
class GeneralHTTPService : public BaseHTTPService {
public:
    static constexpr const char* allGamesEndpoint = "api/serverstatus/allgames";
    // The list of the reply (absent when the reply had none), or absent for no usable reply;
    // called exactly once. `Succeeded` is not looked at.
    using GamesCallback = std::function<void(std::optional<GameList>)>;
    void FetchAllGames(GamesCallback completionCallback);
};

} // namespace skewer
