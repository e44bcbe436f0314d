/*
 * Reads and writes the game tables through the connection the caller passes in, keeping no state
 * between calls beyond a few SQL texts, so transactions are the caller's to open and commit. A
 * points submission goes through ReadForSubmission, which fetches and locks what the decision
 * needs, and then RecordSubmission, which writes the outcome in the same transaction. When the
 * joined read finds nothing, the single-table lookups and AddGameData cover the same ground step
 * by step.
 */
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
    // An existing row keeps its version and body, even when the version passed in is higher.
    c.Execute("INSERT INTO game_settings (game_id, version, body) VALUES (?, ?, ?) ON CONFLICT (game_id) DO NOTHING",
              {gameId, version, body});
}

std::vector<GameStore::CatalogueEntry> GameStore::Catalogue(SqlConnection& c) {
    std::vector<CatalogueEntry> out;
    // The game_id settles ties, so games sharing a position come out in the same order each time.
    for (const SqlRow& row : c.Query("SELECT store_id, game_id, name, featured FROM games ORDER BY position, game_id"))
        out.push_back({row.Text(0), row.Text(1), row.Text(2), row.Int(3) != 0});
    return out;
}

std::optional<GameStore::GameData> GameStore::LockGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId) {
    // The lock lasts until the caller's transaction ends. A missing row locks nothing, so
    // std::nullopt does not keep another transaction from adding it.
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
    // Overwrites with absolute values, so they must come from a row read under LockGameData in the
    // same transaction; otherwise a concurrent change is lost. Without a matching row nothing is
    // written and no error is raised.
    c.Execute("UPDATE game_data SET energy = ?, recharge_ms = ?, points_height = ? WHERE account_id = ? AND game_id = ?",
              {d.energy, d.rechargeMs, d.pointsHeight, accountId, gameId});
}

std::optional<GameStore::Submission> GameStore::FindSubmission(SqlConnection& c, const std::string& syncGuid) {
    // Looked up by the SyncGUID alone: the row may belong to another account, which the returned
    // accountId lets the caller notice.
    std::optional<SqlRow> row = c.QueryOne("SELECT account_id, reply FROM submissions WHERE sync_guid = ?", {syncGuid});
    if (!row) return std::nullopt;
    return Submission{row->Int(0), row->Text(1)};
}

std::optional<GameStore::SubmissionReads> GameStore::ReadForSubmission(SqlConnection& c, std::int64_t accountId,
                                                                       const std::string& gameId, const std::string& syncGuid) {
    static const std::string READ = "SELECT " + AccountStore::Columns("a") +
                                    ", g.energy, g.recharge_ms, g.points_height, s.account_id, s.reply, gs.version, gs.body"
                                    " FROM accounts a JOIN game_data g ON g.account_id = a.id AND g.game_id = ?"
                                    " LEFT JOIN submissions s ON s.sync_guid = ?"
                                    " LEFT JOIN game_settings gs ON gs.game_id = g.game_id WHERE a.id = ?";
    // A lock of the whole join would reach the rows of the outer joins, which PostgreSQL refuses:
    // only the two rows the submission changes are locked. Both texts are made once, not per award.
    static const std::string LOCKED = READ + " FOR UPDATE OF a, g";
    // ForUpdate() is tested by its first character: an empty clause selects the text without a
    // lock. The parameters follow the placeholders in the joins, then the WHERE, not the order of
    // the method's arguments.
    std::optional<SqlRow> row = c.QueryOne(*c.ForUpdate() ? LOCKED : READ, {gameId, syncGuid, accountId});
    if (!row) return std::nullopt;
    // The account's columns come first, so the others start at G: game data at G to G + 2, the
    // submission at G + 3 and G + 4, the settings at G + 5 and G + 6. A column added to the SELECT
    // shifts those after it.
    constexpr std::size_t G = AccountStore::COLUMN_COUNT;
    SubmissionReads out;
    out.account = AccountStore::FromRow(*row);
    out.gameData = GameData{row->Int(G), row->Int(G + 1), row->Int(G + 2)};
    // A null here means the outer join matched no submission, which is the normal case for a new
    // SyncGUID.
    if (!row->IsNull(G + 3)) out.seen = Submission{row->Int(G + 3), row->Text(G + 4)};
    if (!row->IsNull(G + 5)) out.settings = StoredSettings{row->Int(G + 5), row->Text(G + 6)};
    return out;
}

void GameStore::RecordSubmission(SqlConnection& c, const Accepted& s) {
    // These three lists must keep the placeholder order of their statements below, since both
    // engines' paths use them.
    const SqlParams submission{s.syncGuid, s.accountId, s.reply, s.points, s.energySpent, s.nowMs};
    const SqlParams gameData{s.gameData.energy, s.gameData.rechargeMs, s.gameData.pointsHeight, s.accountId, s.gameId};
    const SqlParams account{s.points, std::int64_t{s.isAd ? 1 : 0}, s.lastAdMs, std::int64_t{s.guestPointsSynced ? 1 : 0}, s.accountId};
    constexpr const char* INSERT_SUBMISSION =
        "INSERT INTO submissions (sync_guid, account_id, reply, points, energy_spent, created_ms) VALUES (?, ?, ?, ?, ?, ?)";
    constexpr const char* UPDATE_GAME_DATA = "UPDATE game_data SET energy = ?, recharge_ms = ?, points_height = ? WHERE account_id = ? AND game_id = ?";
    // Points and ads are added to the stored totals, while last_ad_ms and guest_points_synced are
    // replaced, so the caller passes their old values to keep them. An ad worth 50 points adds 50
    // and 1.
    constexpr const char* UPDATE_ACCOUNT = "UPDATE accounts SET points = points + ?, ads_watched = ads_watched + ?, last_ad_ms = ?, "
                                           "guest_points_synced = ? WHERE id = ?";
    // The insert runs first, so a taken SyncGUID throws before either update.
    if (c.engine() == SqlEngine::Sqlite) {
        // In-process statements cost no round trip; SQLite has no writing WITH clauses.
        c.Execute(INSERT_SUBMISSION, submission);
        c.Execute(UPDATE_GAME_DATA, gameData);
        c.Execute(UPDATE_ACCOUNT, account);
        return;
    }
    // Placeholders are numbered across the joined text: the submission takes $1 to $6, the game
    // data $7 to $11 and the account $12 to $16, hence this order.
    SqlParams all = submission;
    all.insert(all.end(), gameData.begin(), gameData.end());
    all.insert(all.end(), account.begin(), account.end());
    // A failed insert (the SyncGUID taken) fails the whole statement: the updates go with it. It
    // travels with the COMMIT, so the caller meets that failure when the transaction commits.
    static const std::string ONE_STATEMENT = std::string("WITH submission AS (") + INSERT_SUBMISSION + "), game AS (" + UPDATE_GAME_DATA +
                                             ") " + UPDATE_ACCOUNT;
    // Until it is sent, a later query in the same transaction still sees the old rows.
    c.ExecuteAtCommit(ONE_STATEMENT, all);
}

} // namespace skewer::backend
