#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/storage/Sql.hpp"

namespace skewer::backend {

// The SQL of cash-outs: at most one pending request per account and per destination (unique
// indexes), and the closed ones as the account's history.
class WithdrawStore {
public:
    struct Withdrawal {
        std::int64_t id = 0, points = 0, createdMs = 0;
        std::string currency, withdrawType, destination, status, estimated, transactionId;
        std::optional<std::string> payout;
    };

    // Whether a pending request exists of `accountId` or to `destination`.
    static bool PendingOfAccountOrDestination(SqlConnection& c, std::int64_t accountId, const std::string& destination);
    // SqlError (UniqueViolation) when another request took the account or destination first.
    static void AddPending(SqlConnection& c, std::int64_t accountId, std::int64_t points, const std::string& currency,
                           const std::string& withdrawType, const std::string& destination, const std::string& estimated,
                           std::int64_t nowMs);
    static std::optional<Withdrawal> Pending(SqlConnection& c, std::int64_t accountId);
    static std::int64_t ClosedCount(SqlConnection& c, std::int64_t accountId);
    // Newest first.
    static std::vector<Withdrawal> Closed(SqlConnection& c, std::int64_t accountId, std::int64_t limit, std::int64_t offset);
};

} // namespace skewer::backend
