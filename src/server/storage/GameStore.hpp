#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/storage/Sql.hpp"

namespace skewer::backend {

// The SQL of the games: their settings records, the catalogue, each account's energy and points
// height per game, and the points submissions already answered.
class GameStore {
public:
    struct StoredSettings {
        std::int64_t version = 0;
        std::string body;  // the GameSettingsDTO record
    };
    static std::optional<StoredSettings> Settings(SqlConnection& c, const std::string& gameId);
    static bool GameExists(SqlConnection& c, const std::string& gameId);
    static void AddSettingsIfMissing(SqlConnection& c, const std::string& gameId, std::int64_t version, const std::string& body);

    struct CatalogueEntry {
        std::string storeId, gameId, name;
        bool featured = false;
    };
    // In the operator's order.
    static std::vector<CatalogueEntry> Catalogue(SqlConnection& c);

    struct GameData {
        std::int64_t energy = 0, rechargeMs = 0, pointsHeight = 0;
    };
    static std::optional<GameData> LockGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId);
    static void AddGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId, const GameData& data);
    static void SaveGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId, const GameData& data);

    struct Submission {
        std::int64_t accountId = 0;
        std::string reply;
    };
    static std::optional<Submission> FindSubmission(SqlConnection& c, const std::string& syncGuid);
    // SqlError (UniqueViolation) when another call took `syncGuid` first.
    static void AddSubmission(SqlConnection& c, const std::string& syncGuid, std::int64_t accountId, const std::string& reply,
                              std::int64_t points, std::int64_t nowMs);
};

} // namespace skewer::backend
