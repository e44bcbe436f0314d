#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api_client/BaseHTTPService.hpp"
#include "protocol/Routes.hpp"
#include "protocol/CatalogueRecords.hpp"

namespace skewer {

// The catalogue of the maker's games for the more-games screen.
class GeneralHTTPService : public BaseHTTPService {
public:
    using GamesHandler = std::function<void(std::optional<std::vector<GameItem>>)>;

    std::string allGamesEndpoint = routes::AllGames.Endpoint();

    // Calls back once with the reply's list (absent when the reply has none, whatever its
    // Succeeded), or absent when no readable reply came. Entries whose identifiers could not
    // safely build a store or icon URL are left out (logged).
    void FetchAllGames(GamesHandler completionCallback);
};

} // namespace skewer
