#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/storage/AccountStore.hpp"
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

    // Everything a points submission reads, in one statement: the account's row and its game
    // data's, locked in that order, the submission already answered under the SyncGUID, and the
    // game's settings. std::nullopt when there is no such account or it has no data for the game
    // yet; the caller then reads each on its own.
    struct SubmissionReads {
        Account account;
        GameData gameData;
        std::optional<Submission> seen;
        std::optional<StoredSettings> settings;
    };
    static std::optional<SubmissionReads> ReadForSubmission(SqlConnection& c, std::int64_t accountId, const std::string& gameId,
                                                            const std::string& syncGuid);

    // An accepted submission and everything it changes: the submission with its reply, the
    // game's energy and height, and the account's points (ads watched, last ad, guest sync).
    struct Accepted {
        std::string syncGuid;
        std::int64_t accountId = 0;
        std::string gameId;
        std::string reply;
        std::int64_t points = 0, energySpent = 0, nowMs = 0;
        GameData gameData;  // as it is afterwards
        bool isAd = false;
        std::int64_t lastAdMs = 0;
        bool guestPointsSynced = false;
    };
    // One statement on PostgreSQL, sent with the COMMIT; three on SQLite. The caller holds the
    // account's and the game data's rows locked. SqlError (UniqueViolation) when another call
    // took the SyncGUID first (on PostgreSQL from the commit); then nothing of it is written.
    static void RecordSubmission(SqlConnection& c, const Accepted& s);
};

} // namespace skewer::backend
