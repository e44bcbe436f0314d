#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "server/storage/Sql.hpp"

namespace skewer::backend {

// The operator's commands on the database, each printing JSON lines to `out` (one object per
// line) so that scripts can read them; failures print {"error": "..."} and give a non-zero
// result.
//   settings show
//   settings set KEY VALUE          a game setting (bumps the version) or a Withdraw.* rule
//   users list
//   user show EMAIL
//   withdrawals list [--pending]
//   withdrawals complete ID --tx TXID
//   withdrawals fail ID --reason TEXT   (gives the points back)
//   outbox list
//   games list
//   games set GAME_ID --store STORE_ID --name NAME [--featured] [--position N]
//   submissions prune --days N      forget the answers of submissions older than N days
// Each command answers --help. `nowMs` stamps the changes (Unix milliseconds).
int RunAdmin(Database& db, const std::vector<std::string>& args, std::ostream& out, std::int64_t nowMs);

// The list of commands, for `admin --help`.
std::string AdminUsage();

} // namespace skewer::backend
