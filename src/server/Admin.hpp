#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "server/storage/Sql.hpp"

namespace skewer::backend {

// The operator's commands on the database, each printing JSON lines to `out` (one object per
// line) so that scripts can read them; every failure prints one {"error": "..."} line and gives 1.
// The changes go through Operations, as the console's do, and are audited under `actor`.
//   settings show | settings set KEY VALUE [--game G] | settings history
//   users list | user show EMAIL | user ban EMAIL --reason TEXT | user unban EMAIL
//   user correct-points EMAIL --by N --reason TEXT
//   withdrawals list [--pending] | withdrawals complete ID --tx TXID | withdrawals fail ID --reason TEXT
//   outbox list | audit list [--limit N] | submissions prune --days N
//   games list | games set GAME_ID --store STORE_ID --name NAME [--featured] [--position N]
//   games icon GAME_ID FILE.png | operators add EMAIL [--role viewer|operator] | operators list
// Each command answers --help without the database; `db` opens it when a command runs.
// `nowMs` stamps the changes (Unix milliseconds).
int RunAdmin(const std::function<Database&()>& db, const std::vector<std::string>& args, std::ostream& out, std::int64_t nowMs,
             const std::string& actor = "admin command");

// Prints {"error": message} and gives 1, the status of every failed admin command.
int PrintError(std::ostream& out, const std::string& message);

// The list of commands, for `admin --help`.
std::string AdminUsage();

} // namespace skewer::backend
