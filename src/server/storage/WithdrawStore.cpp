/*
 * Reads and writes the withdrawals table over a connection the caller passes in; nothing here
 * keeps state or opens a transaction, so the caller decides which statements belong together. A
 * row enters as pending, and the other queries split the table by that one status: pending or
 * anything else, which counts as closed. Both full reads share one column list and one row reader.
 */
#include "server/storage/WithdrawStore.hpp"

#include "server/storage/Text.hpp"

namespace skewer::backend {

namespace {

// Read takes these by position, 0 for id up to 9 for payout, so a column added or moved here must
// change there too.
const char* const COLUMNS =
    "id, points, currency, withdraw_type, destination, status, estimated, transaction_id, created_ms, payout";

WithdrawStore::Withdrawal Read(const SqlRow& r) {
    WithdrawStore::Withdrawal w;
    w.id = r.Int(0);
    w.points = r.Int(1);
    w.currency = r.Text(2);
    w.withdrawType = r.Text(3);
    w.destination = r.Text(4);
    w.status = r.Text(5);
    w.estimated = r.Text(6);
    w.transactionId = r.Text(7);
    w.createdMs = r.Int(8);
    // Payout is optional, so the raw column is taken here instead of going through Text.
    w.payout = r[9];
    return w;
}

} // namespace

bool WithdrawStore::PendingOfAccountOrDestination(SqlConnection& c, std::int64_t accountId, const std::string& destination) {
    return c.QueryOne("SELECT 1 FROM withdrawals WHERE status = 'pending' AND (account_id = ? OR destination_lower = ?)",
                      {accountId, Lower(destination)})
        .has_value();
}

void WithdrawStore::AddPending(SqlConnection& c, std::int64_t accountId, std::int64_t points, const std::string& currency,
                               const std::string& withdrawType, const std::string& destination, const std::string& estimated,
                               std::int64_t nowMs) {
    c.Execute("INSERT INTO withdrawals (account_id, points, currency, withdraw_type, destination, destination_lower, "
              "status, estimated, created_ms) VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, ?)",
              {accountId, points, currency, withdrawType, destination, Lower(destination), estimated, nowMs});
}

std::optional<WithdrawStore::Withdrawal> WithdrawStore::Pending(SqlConnection& c, std::int64_t accountId) {
    std::optional<SqlRow> row = c.QueryOne(
        std::string("SELECT ") + COLUMNS + " FROM withdrawals WHERE account_id = ? AND status = 'pending'", {accountId});
    if (!row) return std::nullopt;
    return Read(*row);
}

std::int64_t WithdrawStore::ClosedCount(SqlConnection& c, std::int64_t accountId) {
    // COUNT without GROUP BY yields one row even when nothing matches, so the result is
    // dereferenced unchecked.
    return c.QueryOne("SELECT COUNT(*) FROM withdrawals WHERE account_id = ? AND status <> 'pending'", {accountId})->Int(0);
}

std::vector<WithdrawStore::Withdrawal> WithdrawStore::Closed(SqlConnection& c, std::int64_t accountId, std::int64_t limit,
                                                             std::int64_t offset) {
    std::vector<Withdrawal> out;
    // The fixed order makes pages line up: limit 20 with offset 40 gives the 41st to 60th newest.
    for (const SqlRow& row : c.Query(std::string("SELECT ") + COLUMNS +
                                         " FROM withdrawals WHERE account_id = ? AND status <> 'pending' "
                                         "ORDER BY id DESC LIMIT ? OFFSET ?",
                                     {accountId, limit, offset}))
        out.push_back(Read(row));
    return out;
}

} // namespace skewer::backend
