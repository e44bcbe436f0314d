#include "server/Admin.hpp"

#include <functional>
#include <limits>
#include <optional>

#include "server/storage/ServerStore.hpp"
#include "types/CommandLine.hpp"
#include "types/Json.hpp"
#include "protocol/GameRules.hpp"
#include "protocol/CatalogueRecords.hpp"
#include "protocol/GameSettingsDTO.hpp"

namespace skewer::backend {

namespace {

struct AdminError {
    std::string message;
};

void Print(std::ostream& out, const Json& line) { out << DumpJson(line) << '\n'; }

Json Nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

std::int64_t ParseId(const std::string& text) {
    const std::optional<std::int64_t> id = ParseWholeNumber(text, 0, std::numeric_limits<std::int64_t>::max());
    if (!id) throw AdminError{"not a withdrawal id: " + text};
    return *id;
}

void SettingsShow(Database& db, std::ostream& out) {
    db.WithConnection([&](SqlConnection& c) {
        for (const SqlRow& r : c.Query("SELECT game_id, version, body FROM game_settings ORDER BY game_id")) {
            Json line = Json::object();
            line["game"] = r.Text(0);
            line["version"] = r.Int(1);
            line["settings"] = ParseJsonValue(r.Text(2)).value_or(Json());
            Print(out, line);
        }
        for (const SqlRow& r : c.Query("SELECT name, value FROM server_config WHERE name LIKE 'Withdraw.%' ORDER BY name")) {
            Json line = Json::object();
            line["setting"] = r.Text(0);
            line["value"] = r.Text(1);
            Print(out, line);
        }
    });
}

void SettingsSet(Database& db, const std::string& key, const std::string& value, const std::string& game, std::ostream& out) {
    db.Transaction([&](SqlConnection& c) {
        if (key.rfind("Withdraw.", 0) == 0) {
            if (!c.QueryOne("SELECT 1 FROM server_config WHERE name = ?", {key})) throw AdminError{"unknown setting: " + key};
            c.Execute("UPDATE server_config SET value = ? WHERE name = ?", {value, key});
            Json line = Json::object();
            line["setting"] = key;
            line["value"] = value;
            Print(out, line);
            return;
        }
        std::optional<SqlRow> row = c.QueryOne(std::string("SELECT version, body FROM game_settings WHERE game_id = ?") + c.ForUpdate(), {game});
        if (!row) throw AdminError{"unknown game: " + game};
        Json body = ParseJsonValue(row->Text(1)).value_or(Json::object());
        // The record's own key spelling wins; a key that is not one of its fields is refused.
        std::string field;
        for (const auto& [k, v] : body.items())
            if (k.size() == key.size() && std::equal(k.begin(), k.end(), key.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                }))
                field = k;
        if (field.empty() || field == "Version" || field == "GameId") throw AdminError{"not a settable game setting: " + key};
        const std::optional<Json> parsed = ParseJsonValue(value);
        body[field] = parsed ? *parsed : Json(value);
        const std::int64_t version = row->Int(0) + 1;
        body["Version"] = version;
        if (!ParseJson<GameSettingsDTO>(DumpJson(body))) throw AdminError{"the value does not fit " + field + ": " + value};
        c.Execute("UPDATE game_settings SET version = ?, body = ? WHERE game_id = ?", {version, DumpJson(body), game});
        Json line = Json::object();
        line["game"] = game;
        line["version"] = version;
        line["settings"] = body;
        Print(out, line);
    });
}

Json AccountLine(const SqlRow& r) {
    Json line = Json::object();
    line["id"] = r.Int(0);
    line["email"] = r.Text(1);
    line["provider"] = r.Text(2);
    line["username"] = Nullable(r[3]);
    line["points"] = r.Int(4);
    line["emailConfirmed"] = r.Int(5) != 0;
    line["banned"] = r.Int(6) != 0;
    line["invitedBy"] = Nullable(r[7]);
    line["referrals"] = r.Int(8);
    line["googleLinked"] = !r.IsNull(9);
    line["facebookLinked"] = !r.IsNull(10);
    return line;
}

const char* const ACCOUNT_LINE_COLUMNS =
    "id, email, provider, username, points, email_confirmed, banned, invited_by, referrals, google_id, facebook_id";

const char* const WITHDRAWAL_COLUMNS =
    "w.id, a.email, w.points, w.currency, w.withdraw_type, w.destination, w.status, w.estimated, w.payout, w.transaction_id, "
    "w.reason, w.created_ms, w.finished_ms";

Json WithdrawalLine(const SqlRow& r) {
    Json line = Json::object();
    line["id"] = r.Int(0);
    line["email"] = r.Text(1);
    line["points"] = r.Int(2);
    line["currency"] = r.Text(3);
    line["type"] = r.Text(4);
    line["destination"] = r.Text(5);
    line["status"] = r.Text(6);
    line["estimated"] = r.Text(7);
    line["payout"] = Nullable(r[8]);
    line["transactionId"] = Nullable(r[9]);
    line["reason"] = Nullable(r[10]);
    line["createdMs"] = r.Int(11);
    line["finishedMs"] = r.IsNull(12) ? Json(nullptr) : Json(r.Int(12));
    return line;
}

Json GameLine(const SqlRow& r) {
    Json line = Json::object();
    line["game"] = r.Text(0);
    line["store"] = r.Text(1);
    line["name"] = r.Text(2);
    line["featured"] = r.Int(3) != 0;
    line["position"] = r.Int(4);
    return line;
}

void FinishWithdrawal(Database& db, std::int64_t id, bool succeeded, const std::string& text, std::int64_t now, std::ostream& out) {
    db.Transaction([&](SqlConnection& c) {
        std::optional<SqlRow> row =
            c.QueryOne(std::string("SELECT account_id, points, status, estimated FROM withdrawals WHERE id = ?") + c.ForUpdate(), {id});
        if (!row) throw AdminError{"no withdrawal " + std::to_string(id)};
        if (row->Text(2) != "pending") throw AdminError{"withdrawal " + std::to_string(id) + " is already " + row->Text(2)};
        if (succeeded) {
            c.Execute("UPDATE withdrawals SET status = 'completed', transaction_id = ?, payout = estimated, finished_ms = ? WHERE id = ?",
                      {text, now, id});
        } else {
            c.Execute("UPDATE withdrawals SET status = 'failed', reason = ?, payout = '0', finished_ms = ? WHERE id = ?", {text, now, id});
            // A failed payment gives the points back, in the same transaction.
            c.Execute("UPDATE accounts SET points = points + ? WHERE id = ?", {row->Int(1), row->Int(0)});
        }
        Print(out, WithdrawalLine(*c.QueryOne(std::string("SELECT ") + WITHDRAWAL_COLUMNS +
                                                  " FROM withdrawals w JOIN accounts a ON a.id = w.account_id WHERE w.id = ?",
                                              {id})));
    });
}

void UsersList(Database& db, std::ostream& out) {
    db.WithConnection([&](SqlConnection& c) {
        for (const SqlRow& r : c.Query(std::string("SELECT ") + ACCOUNT_LINE_COLUMNS + " FROM accounts ORDER BY id"))
            Print(out, AccountLine(r));
    });
}

void UserShow(Database& db, const std::string& email, std::ostream& out) {
    db.WithConnection([&](SqlConnection& c) {
        std::string lower = email;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::optional<SqlRow> r =
            c.QueryOne(std::string("SELECT ") + ACCOUNT_LINE_COLUMNS + " FROM accounts WHERE email_lower = ?", {lower});
        if (!r) throw AdminError{"no account for " + email};
        Json line = AccountLine(*r);
        Json games = Json::array();
        for (const SqlRow& g :
             c.Query("SELECT game_id, energy, recharge_ms, points_height FROM game_data WHERE account_id = ?", {r->Int(0)})) {
            Json gl = Json::object();
            gl["game"] = g.Text(0);
            gl["energy"] = g.Int(1);
            gl["rechargeMs"] = g.Int(2);
            gl["pointsHeight"] = g.Int(3);
            games.push_back(gl);
        }
        line["games"] = games;
        Print(out, line);
    });
}

void WithdrawalsList(Database& db, bool pendingOnly, std::ostream& out) {
    db.WithConnection([&](SqlConnection& c) {
        const std::string sql = std::string("SELECT ") + WITHDRAWAL_COLUMNS +
                                " FROM withdrawals w JOIN accounts a ON a.id = w.account_id" +
                                (pendingOnly ? " WHERE w.status = 'pending'" : "") + " ORDER BY w.id";
        for (const SqlRow& r : c.Query(sql)) Print(out, WithdrawalLine(r));
    });
}

// Stored answers matter only while a replay can still come.
void SubmissionsPrune(Database& db, std::int64_t days, std::int64_t nowMs, std::ostream& out) {
    const std::int64_t before = nowMs - days * 24 * 3600 * 1000;
    db.WithConnection([&](SqlConnection& c) {
        const std::int64_t pruned = c.QueryOne("SELECT COUNT(*) FROM submissions WHERE created_ms < ?", {before})->Int(0);
        c.Execute("DELETE FROM submissions WHERE created_ms < ?", {before});
        Json line = Json::object();
        line["pruned"] = pruned;
        Print(out, line);
    });
}

void GamesList(Database& db, std::ostream& out) {
    db.WithConnection([&](SqlConnection& c) {
        for (const SqlRow& r : c.Query("SELECT game_id, store_id, name, featured, position FROM games ORDER BY position, game_id"))
            Print(out, GameLine(r));
    });
}

void GamesSet(Database& db, const std::string& game, const std::string& store, const std::string& name, bool featured,
              std::int64_t position, std::ostream& out) {
    // What the client accepts in its catalogue: it builds store and icon addresses of these.
    GameItem item;
    item.GameId = game;
    item.StoreId = store;
    if (!item.HasSafeIdentifiers()) throw AdminError{"the game id or the store id is not one the client accepts"};
    db.WithConnection([&](SqlConnection& c) {
        c.Execute("INSERT INTO games (game_id, store_id, name, featured, position) VALUES (?, ?, ?, ?, ?) "
                  "ON CONFLICT (game_id) DO UPDATE SET store_id = excluded.store_id, name = excluded.name, "
                  "featured = excluded.featured, position = excluded.position",
                  {game, store, name, std::int64_t{featured ? 1 : 0}, position});
        Print(out, GameLine(*c.QueryOne("SELECT game_id, store_id, name, featured, position FROM games WHERE game_id = ?", {game})));
    });
}

void OutboxList(Database& db, std::ostream& out, std::int64_t now) {
    db.WithConnection([&](SqlConnection& c) {
        ServerStore::DropExpiredMail(c, now);
        for (const SqlRow& r : c.Query("SELECT id, to_address, subject, body, created_ms, sent_ms, attempts, last_error "
                                       "FROM outbox ORDER BY id")) {
            Json line = Json::object();
            line["id"] = r.Int(0);
            line["to"] = r.Text(1);
            line["subject"] = r.Text(2);
            line["body"] = r.Text(3);
            line["createdMs"] = r.Int(4);
            line["sentMs"] = r.IsNull(5) ? Json(nullptr) : Json(r.Int(5));
            line["attempts"] = r.Int(6);
            line["lastError"] = Nullable(r[7]);
            Print(out, line);
        }
    });
}

// One admin command: its two words, its operands and options, and what it does with them.
struct AdminCommand {
    const char* group;
    const char* verb;
    const char* operands;  // for the usage line
    std::size_t operandCount;
    CommandSpec spec;
    std::vector<const char*> required;  // options that must be given
    std::function<void(Database&, const CommandLine&, std::ostream&, std::int64_t)> run;
};

const std::string& Text(const CommandLine& line, const char* option) { return *line.Value(option); }

std::int64_t Number(const CommandLine& line, const char* option, std::int64_t max, const char* what) {
    const std::optional<std::int64_t> n = ParseWholeNumber(Text(line, option), 0, max);
    if (!n) throw AdminError{std::string("--") + option + " wants " + what + ", not \"" + Text(line, option) + "\""};
    return *n;
}

const std::vector<AdminCommand>& Commands() {
    static const std::vector<AdminCommand> commands = {
        {"settings", "show", "", 0, {}, {}, [](Database& db, const CommandLine&, std::ostream& out, std::int64_t) {
             SettingsShow(db, out);
         }},
        {"settings", "set", "KEY VALUE [--game GAME_ID]", 2, {{{"game", "GAME_ID"}}}, {},
         [](Database& db, const CommandLine& line, std::ostream& out, std::int64_t) {
             SettingsSet(db, line.operands[0], line.operands[1],
                         line.Value("game") ? *line.Value("game") : std::string(GameRules::GAME_ID), out);
         }},
        {"users", "list", "", 0, {}, {}, [](Database& db, const CommandLine&, std::ostream& out, std::int64_t) {
             UsersList(db, out);
         }},
        {"user", "show", "EMAIL", 1, {}, {}, [](Database& db, const CommandLine& line, std::ostream& out, std::int64_t) {
             UserShow(db, line.operands[0], out);
         }},
        {"withdrawals", "list", "[--pending]", 0, {{{"pending"}}}, {},
         [](Database& db, const CommandLine& line, std::ostream& out, std::int64_t) {
             WithdrawalsList(db, line.Has("pending"), out);
         }},
        {"withdrawals", "complete", "ID --tx TXID", 1, {{{"tx", "TXID"}}}, {"tx"},
         [](Database& db, const CommandLine& line, std::ostream& out, std::int64_t now) {
             FinishWithdrawal(db, ParseId(line.operands[0]), true, Text(line, "tx"), now, out);
         }},
        {"withdrawals", "fail", "ID --reason TEXT", 1, {{{"reason", "TEXT"}}}, {"reason"},
         [](Database& db, const CommandLine& line, std::ostream& out, std::int64_t now) {
             FinishWithdrawal(db, ParseId(line.operands[0]), false, Text(line, "reason"), now, out);
         }},
        {"outbox", "list", "", 0, {}, {}, [](Database& db, const CommandLine&, std::ostream& out, std::int64_t now) {
             OutboxList(db, out, now);
         }},
        {"submissions", "prune", "--days N", 0, {{{"days", "N"}}}, {"days"},
         [](Database& db, const CommandLine& line, std::ostream& out, std::int64_t now) {
             SubmissionsPrune(db, Number(line, "days", 99999, "a whole number of days"), now, out);
         }},
        {"games", "list", "", 0, {}, {}, [](Database& db, const CommandLine&, std::ostream& out, std::int64_t) {
             GamesList(db, out);
         }},
        {"games", "set", "GAME_ID --store STORE_ID --name NAME [--featured] [--position N]", 1,
         {{{"store", "STORE_ID"}, {"name", "NAME"}, {"featured"}, {"position", "N"}}}, {"store", "name"},
         [](Database& db, const CommandLine& line, std::ostream& out, std::int64_t) {
             const std::int64_t position = line.Has("position") ? Number(line, "position", 999999, "a whole number") : 0;
             GamesSet(db, line.operands[0], Text(line, "store"), Text(line, "name"), line.Has("featured"), position, out);
         }},
    };
    return commands;
}

std::string CommandUsage(const AdminCommand& command) {
    std::string usage = std::string(command.group) + " " + command.verb;
    if (*command.operands) usage += std::string(" ") + command.operands;
    return usage;
}

const AdminCommand* FindCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) return nullptr;
    for (const AdminCommand& command : Commands())
        if (args[0] == command.group && args[1] == command.verb) return &command;
    return nullptr;
}

// The command's operands and options, checked; throws AdminError naming what is wrong.
CommandLine ReadArguments(const AdminCommand& command, const std::vector<std::string>& args) {
    std::string error;
    std::optional<CommandLine> line =
        ParseCommandLine(std::vector<std::string>(args.begin() + 2, args.end()), command.spec, error);
    if (!line) throw AdminError{CommandUsage(command) + ": " + error};
    if (line->help) return *line;
    if (line->operands.size() != command.operandCount)
        throw AdminError{CommandUsage(command) + ": wants " + std::to_string(command.operandCount) + " operand" +
                         (command.operandCount == 1 ? "" : "s") + ", not " + std::to_string(line->operands.size())};
    for (const char* option : command.required)
        if (!line->Has(option)) throw AdminError{CommandUsage(command) + ": --" + option + " is missing"};
    return *line;
}

} // namespace

std::string AdminUsage() {
    std::string usage = "usage: skewer-server admin [--data-dir DIR | --database URL] COMMAND\n"
                        "Each command prints JSON lines; COMMAND --help shows one command. Commands:\n";
    for (const AdminCommand& command : Commands()) usage += "  " + CommandUsage(command) + "\n";
    return usage;
}

int RunAdmin(Database& db, const std::vector<std::string>& args, std::ostream& out, std::int64_t nowMs) {
    try {
        if (args.empty() || args[0] == "--help" || args[0] == "-h") {
            out << AdminUsage();
            return args.empty() ? 2 : 0;
        }
        const AdminCommand* command = FindCommand(args);
        if (!command) throw AdminError{"unknown admin command (admin --help lists them)"};
        const CommandLine line = ReadArguments(*command, args);
        if (line.help) {
            out << "usage: skewer-server admin " << CommandUsage(*command) << "\n";
            return 0;
        }
        command->run(db, line, out, nowMs);
    } catch (const AdminError& e) {
        Json line = Json::object();
        line["error"] = e.message;
        Print(out, line);
        return 1;
    }
    return 0;
}

} // namespace skewer::backend
