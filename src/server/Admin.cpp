#include "server/Admin.hpp"

#include <optional>

#include "server/Mailer.hpp"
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

std::optional<std::string> Option(const std::vector<std::string>& args, const std::string& name) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return std::nullopt;
}

bool HasFlag(const std::vector<std::string>& args, const std::string& name) {
    for (const std::string& a : args)
        if (a == name) return true;
    return false;
}

std::int64_t ParseId(const std::string& text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw AdminError{"not a withdrawal id: " + text};
    return std::stoll(text);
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

} // namespace

int RunAdmin(Database& db, const std::vector<std::string>& args, std::ostream& out, std::int64_t nowMs) {
    const auto is = [&](std::size_t i, const char* word) { return args.size() > i && args[i] == word; };
    try {
        if (is(0, "settings") && is(1, "show")) {
            SettingsShow(db, out);
        } else if (is(0, "settings") && is(1, "set") && args.size() >= 4) {
            SettingsSet(db, args[2], args[3], Option(args, "--game").value_or(GameRules::GAME_ID), out);
        } else if (is(0, "users") && is(1, "list")) {
            db.WithConnection([&](SqlConnection& c) {
                for (const SqlRow& r : c.Query(std::string("SELECT ") + ACCOUNT_LINE_COLUMNS + " FROM accounts ORDER BY id"))
                    Print(out, AccountLine(r));
            });
        } else if (is(0, "user") && is(1, "show") && args.size() >= 3) {
            db.WithConnection([&](SqlConnection& c) {
                std::string lower = args[2];
                for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                std::optional<SqlRow> r =
                    c.QueryOne(std::string("SELECT ") + ACCOUNT_LINE_COLUMNS + " FROM accounts WHERE email_lower = ?", {lower});
                if (!r) throw AdminError{"no account for " + args[2]};
                Json line = AccountLine(*r);
                Json games = Json::array();
                for (const SqlRow& g : c.Query("SELECT game_id, energy, recharge_ms, points_height FROM game_data WHERE account_id = ?",
                                               {r->Int(0)})) {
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
        } else if (is(0, "withdrawals") && is(1, "list")) {
            const bool pending = HasFlag(args, "--pending");
            db.WithConnection([&](SqlConnection& c) {
                const std::string sql = std::string("SELECT ") + WITHDRAWAL_COLUMNS +
                                        " FROM withdrawals w JOIN accounts a ON a.id = w.account_id" +
                                        (pending ? " WHERE w.status = 'pending'" : "") + " ORDER BY w.id";
                for (const SqlRow& r : c.Query(sql)) Print(out, WithdrawalLine(r));
            });
        } else if (is(0, "withdrawals") && is(1, "complete") && args.size() >= 3 && Option(args, "--tx")) {
            FinishWithdrawal(db, ParseId(args[2]), true, *Option(args, "--tx"), nowMs, out);
        } else if (is(0, "withdrawals") && is(1, "fail") && args.size() >= 3 && Option(args, "--reason")) {
            FinishWithdrawal(db, ParseId(args[2]), false, *Option(args, "--reason"), nowMs, out);
        } else if (is(0, "submissions") && is(1, "prune") && Option(args, "--days")) {
            // Stored answers matter only while a replay can still come.
            const std::string daysText = *Option(args, "--days");
            if (daysText.empty() || daysText.size() > 5 || daysText.find_first_not_of("0123456789") != std::string::npos)
                throw AdminError{"--days wants a whole number of days"};
            const std::int64_t before = nowMs - std::stoll(daysText) * 24 * 3600 * 1000;
            db.WithConnection([&](SqlConnection& c) {
                const std::int64_t pruned =
                    c.QueryOne("SELECT COUNT(*) FROM submissions WHERE created_ms < ?", {before})->Int(0);
                c.Execute("DELETE FROM submissions WHERE created_ms < ?", {before});
                Json line = Json::object();
                line["pruned"] = pruned;
                Print(out, line);
            });
        } else if (is(0, "games") && is(1, "list")) {
            db.WithConnection([&](SqlConnection& c) {
                for (const SqlRow& r : c.Query("SELECT game_id, store_id, name, featured, position FROM games ORDER BY position, game_id"))
                    Print(out, GameLine(r));
            });
        } else if (is(0, "games") && is(1, "set") && args.size() >= 3 && Option(args, "--store") && Option(args, "--name")) {
            const std::string game = args[2];
            const std::string store = *Option(args, "--store");
            const std::optional<std::string> position = Option(args, "--position");
            // What the client accepts in its catalogue: it builds store and icon addresses of these.
            GameItem item;
            item.GameId = game;
            item.StoreId = store;
            if (!item.HasSafeIdentifiers()) throw AdminError{"the game id or the store id is not one the client accepts"};
            if (position && (position->empty() || position->size() > 6 || position->find_first_not_of("0123456789") != std::string::npos))
                throw AdminError{"--position wants a whole number"};
            db.WithConnection([&](SqlConnection& c) {
                c.Execute("INSERT INTO games (game_id, store_id, name, featured, position) VALUES (?, ?, ?, ?, ?) "
                          "ON CONFLICT (game_id) DO UPDATE SET store_id = excluded.store_id, name = excluded.name, "
                          "featured = excluded.featured, position = excluded.position",
                          {game, store, *Option(args, "--name"), std::int64_t{HasFlag(args, "--featured") ? 1 : 0},
                           position ? std::stoll(*position) : std::int64_t{0}});
                Print(out, GameLine(*c.QueryOne("SELECT game_id, store_id, name, featured, position FROM games WHERE game_id = ?", {game})));
            });
        } else if (is(0, "outbox") && is(1, "list")) {
            db.WithConnection([&](SqlConnection& c) {
                Mailer::DropExpired(c, nowMs);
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
        } else {
            throw AdminError{"unknown admin command"};
        }
    } catch (const AdminError& e) {
        Json line = Json::object();
        line["error"] = e.message;
        Print(out, line);
        return 1;
    }
    return 0;
}

} // namespace skewer::backend
