#include "server/storage/GameStore.hpp"

namespace skewer::backend {

std::optional<GameStore::StoredSettings> GameStore::Settings(SqlConnection& c, const std::string& gameId) {
    std::optional<SqlRow> row = c.QueryOne("SELECT version, body FROM game_settings WHERE game_id = ?", {gameId});
    if (!row) return std::nullopt;
    return StoredSettings{row->Int(0), row->Text(1)};
}

bool GameStore::GameExists(SqlConnection& c, const std::string& gameId) {
    return c.QueryOne("SELECT 1 FROM game_settings WHERE game_id = ?", {gameId}).has_value();
}

void GameStore::AddSettingsIfMissing(SqlConnection& c, const std::string& gameId, std::int64_t version, const std::string& body) {
    c.Execute("INSERT INTO game_settings (game_id, version, body) VALUES (?, ?, ?) ON CONFLICT (game_id) DO NOTHING",
              {gameId, version, body});
}

std::vector<GameStore::CatalogueEntry> GameStore::Catalogue(SqlConnection& c) {
    std::vector<CatalogueEntry> out;
    for (const SqlRow& row : c.Query("SELECT store_id, game_id, name, featured FROM games ORDER BY position, game_id"))
        out.push_back({row.Text(0), row.Text(1), row.Text(2), row.Int(3) != 0});
    return out;
}

std::optional<GameStore::GameData> GameStore::LockGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId) {
    std::optional<SqlRow> row = c.QueryOne(
        std::string("SELECT energy, recharge_ms, points_height FROM game_data WHERE account_id = ? AND game_id = ?") + c.ForUpdate(),
        {accountId, gameId});
    if (!row) return std::nullopt;
    return GameData{row->Int(0), row->Int(1), row->Int(2)};
}

void GameStore::AddGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId, const GameData& d) {
    c.Execute("INSERT INTO game_data (account_id, game_id, energy, recharge_ms, points_height) VALUES (?, ?, ?, ?, ?)",
              {accountId, gameId, d.energy, d.rechargeMs, d.pointsHeight});
}

void GameStore::SaveGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId, const GameData& d) {
    c.Execute("UPDATE game_data SET energy = ?, recharge_ms = ?, points_height = ? WHERE account_id = ? AND game_id = ?",
              {d.energy, d.rechargeMs, d.pointsHeight, accountId, gameId});
}

std::optional<GameStore::Submission> GameStore::FindSubmission(SqlConnection& c, const std::string& syncGuid) {
    std::optional<SqlRow> row = c.QueryOne("SELECT account_id, reply FROM submissions WHERE sync_guid = ?", {syncGuid});
    if (!row) return std::nullopt;
    return Submission{row->Int(0), row->Text(1)};
}

void GameStore::AddSubmission(SqlConnection& c, const std::string& syncGuid, std::int64_t accountId, const std::string& reply,
                              std::int64_t points, std::int64_t nowMs) {
    c.Execute("INSERT INTO submissions (sync_guid, account_id, reply, points, created_ms) VALUES (?, ?, ?, ?, ?)",
              {syncGuid, accountId, reply, points, nowMs});
}

} // namespace skewer::backend
