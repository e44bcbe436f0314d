/*
 * Runs one operator command: the first two words pick an entry of a static table, the remaining
 * arguments are parsed against that entry's spec, and the entry's function calls Operations and
 * prints the Json it gives back. RunAdmin drives this and asks for the database only once the
 * command is found and its arguments are checked, so help and usage errors need none. Mistakes
 * found here are thrown as AdminError, while refusals of Operations arrive as std::exception; both
 * end as one error line and status 1. The same table feeds the lookup, the argument checks and the
 * usage text, so a new command is one new entry.
 */
#include "server/Admin.hpp"

#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>

#include "server/console/Operations.hpp"
#include "types/CommandLine.hpp"
#include "types/Json.hpp"
#include "protocol/GameRules.hpp"

namespace skewer::backend {

namespace {

// Not derived from std::exception, so RunAdmin needs its own catch clause for it.
struct AdminError {
    std::string message;
};

void Print(std::ostream& out, const Json& line) { out << DumpJson(line) << '\n'; }

// A list prints one line per entry, so that scripts read it line by line.
void PrintEach(std::ostream& out, const Json& list) {
    for (const Json& line : list) Print(out, line);
}

// The lower bound of 0 rules out negative ids. Whether a withdrawal with this id exists is left to
// Operations.
std::int64_t ParseId(const std::string& text) {
    const std::optional<std::int64_t> id = ParseWholeNumber(text, 0, std::numeric_limits<std::int64_t>::max());
    if (!id) throw AdminError{"not a withdrawal id: " + text};
    return *id;
}

// The commands' own shape of a settings listing: one line per game, one per cash-out rule.
void SettingsShow(Operations& ops, std::ostream& out) {
    // One call supplies both halves of the listing, so games and cash-out rules come from the same
    // answer.
    const Json all = ops.Settings();
    PrintEach(out, all["games"]);
    // The rules come as one object keyed by name. Each pair gets a line of its own: a member "a"
    // with value 1 prints as an object with setting "a" and value 1.
    for (const auto& [name, value] : all["withdraw"].items()) {
        Json line = Json::object();
        line["setting"] = name;
        line["value"] = value;
        Print(out, line);
    }
}

// Takes the whole content into memory first and compares the size afterwards. Binary mode keeps
// the bytes as they are on every platform, which an image needs.
std::string ReadFile(const std::string& path, std::size_t max) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AdminError{"cannot read " + path};
    std::ostringstream content;
    // An empty file sets the fail bit of this string stream, but str() still gives an empty
    // string, so empty files come back as empty content and not as an error.
    content << in.rdbuf();
    std::string bytes = content.str();
    // The division drops a remainder: with a max of 65537 the message says 64 KiB.
    if (bytes.size() > max) throw AdminError{path + " is larger than " + std::to_string(max / 1024) + " KiB"};
    return bytes;
}

// One admin command: its two words, its operands and options, and what it does with them.
struct AdminCommand {
    const char* group;
    const char* verb;
    // Empty for a command without operands, but not null: CommandUsage reads its first character.
    const char* operands;  // for the usage line
    // An exact count, not a minimum; options are not part of it.
    std::size_t operandCount;
    // The options the parser accepts. One listed with a second word takes a value, as {"reason",
    // "TEXT"}; one listed alone, as {"pending"}, is a flag that is read with Has.
    CommandSpec spec;
    // Each option that run reads through Text without asking Has first must stand here, since Text
    // dereferences it unchecked.
    std::vector<const char*> required;  // options that must be given
    // Called after ReadArguments has accepted the line, so it may index operands up to
    // operandCount without looking at the size.
    std::function<void(Operations&, const CommandLine&, std::ostream&, const Actor&)> run;
};

// Precondition: the option was given. Callers get that from the command's required list or from an
// earlier Has.
const std::string& Text(const CommandLine& line, const char* option) { return *line.Value(option); }

// Accepts 0 to max. `what` completes the sentence of the error: with a max of 36500, "36501"
// gives: --days wants a whole number of days, not "36501".
std::int64_t Number(const CommandLine& line, const char* option, std::int64_t max, const char* what) {
    const std::optional<std::int64_t> n = ParseWholeNumber(Text(line, option), 0, max);
    if (!n) throw AdminError{std::string("--") + option + " wants " + what + ", not \"" + Text(line, option) + "\""};
    return *n;
}

// GCC 12 at -O3 reports the table's option vectors as maybe uninitialized (a false positive of
// large aggregate initializers, as the ones cmake/Modules.cmake lists); the sanitizers check it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Built on the first call and constant from then on, so the pointers that FindCommand hands out
// into it stay valid.
const std::vector<AdminCommand>& Commands() {
    static const std::vector<AdminCommand> commands = {
        {"settings", "show", "", 0, {}, {}, [](Operations& ops, const CommandLine&, std::ostream& out, const Actor&) {
             SettingsShow(ops, out);
         }},
        {"settings", "set", "KEY VALUE [--game GAME_ID]", 2, {{{"game", "GAME_ID"}}}, {},
         [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor& who) {
             Print(out, ops.SetSetting(line.operands[0], line.operands[1],
                                       line.Value("game") ? *line.Value("game") : std::string(GameRules::GAME_ID), who));
         }},
        {"settings", "history", "", 0, {}, {}, [](Operations& ops, const CommandLine&, std::ostream& out, const Actor&) {
             PrintEach(out, ops.SettingsHistory());
         }},
        {"users", "list", "", 0, {}, {}, [](Operations& ops, const CommandLine&, std::ostream& out, const Actor&) {
             // The largest int as the limit, so that a script gets the list in one run instead of
             // page by page.
             PrintEach(out, ops.FindPlayers("", std::numeric_limits<int>::max()));
         }},
        {"user", "show", "EMAIL", 1, {}, {}, [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor&) {
             Print(out, ops.Player(line.operands[0]));
         }},
        {"user", "ban", "EMAIL --reason TEXT", 1, {{{"reason", "TEXT"}}}, {"reason"},
         [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor& who) {
             // The e-mail is turned into an account id first; if that throws, SetBanned is not
             // reached.
             Print(out, ops.SetBanned(ops.AccountId(line.operands[0]), true, Text(line, "reason"), who));
         }},
        {"user", "unban", "EMAIL", 1, {}, {}, [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor& who) {
             Print(out, ops.SetBanned(ops.AccountId(line.operands[0]), false, "", who));
         }},
        {"user", "correct-points", "EMAIL --by N --reason TEXT", 1, {{{"by", "N"}, {"reason", "TEXT"}}}, {"by", "reason"},
         [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor& who) {
             // Number() does not fit here because its range starts at 0, while a correction may
             // take points away. The bounds are a trillion points either way.
             const std::optional<std::int64_t> by = ParseWholeNumber(Text(line, "by"), -1'000'000'000'000LL, 1'000'000'000'000LL);
             if (!by) throw AdminError{"--by wants a whole number of points (negative takes them away), not \"" + Text(line, "by") + "\""};
             Print(out, ops.CorrectPoints(ops.AccountId(line.operands[0]), *by, Text(line, "reason"), who));
         }},
        {"withdrawals", "list", "[--pending]", 0, {{{"pending"}}}, {},
         [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor&) {
             PrintEach(out, ops.Withdrawals(line.Has("pending"), std::numeric_limits<int>::max()));
         }},
        {"withdrawals", "complete", "ID --tx TXID", 1, {{{"tx", "TXID"}}}, {"tx"},
         [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor& who) {
             Print(out, ops.CompleteWithdrawal(ParseId(line.operands[0]), Text(line, "tx"), who));
         }},
        {"withdrawals", "fail", "ID --reason TEXT", 1, {{{"reason", "TEXT"}}}, {"reason"},
         [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor& who) {
             Print(out, ops.FailWithdrawal(ParseId(line.operands[0]), Text(line, "reason"), who));
         }},
        {"outbox", "list", "", 0, {}, {}, [](Operations& ops, const CommandLine&, std::ostream& out, const Actor&) {
             PrintEach(out, ops.Outbox(std::numeric_limits<int>::max(), false));
         }},
        {"audit", "list", "[--limit N]", 0, {{{"limit", "N"}}}, {},
         [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor&) {
             // The maximum of 1'000'000 fits an int, so the cast loses nothing. Without --limit
             // the count is 100.
             PrintEach(out, ops.Audit(line.Has("limit") ? static_cast<int>(Number(line, "limit", 1'000'000, "a whole number")) : 100));
         }},
        {"submissions", "prune", "--days N", 0, {{{"days", "N"}}}, {"days"},
         [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor&) {
             Print(out, ops.PruneSubmissions(Number(line, "days", 36500, "a whole number of days")));
         }},
        {"games", "list", "", 0, {}, {}, [](Operations& ops, const CommandLine&, std::ostream& out, const Actor&) {
             PrintEach(out, ops.Games());
         }},
        {"games", "set", "GAME_ID --store STORE_ID --name NAME [--featured] [--position N]", 1,
         {{{"store", "STORE_ID"}, {"name", "NAME"}, {"featured"}, {"position", "N"}}}, {"store", "name"},
         [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor& who) {
             // An omitted --position is sent as 0, just like an explicit 0, and an omitted
             // --featured as false. SetGame cannot tell the two apart, so a caller who wants to
             // keep such a value has to repeat it.
             const std::int64_t position = line.Has("position") ? Number(line, "position", 999999, "a whole number") : 0;
             Print(out, ops.SetGame(line.operands[0], Text(line, "store"), Text(line, "name"), line.Has("featured"), position, who));
         }},
        {"games", "icon", "GAME_ID FILE.png", 2, {}, {}, [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor& who) {
             // The read limit is one byte above the icon limit, so a file of exactly that size
             // still reaches SetIcon, which then has to judge it. Larger ones stop here.
             Print(out, ops.SetIcon(line.operands[0], ReadFile(line.operands[1], Operations::MAX_ICON_BYTES + 1), who));
         }},
        {"operators", "add", "EMAIL [--role viewer|operator]", 1, {{{"role", "ROLE"}}}, {},
         [](Operations& ops, const CommandLine& line, std::ostream& out, const Actor& who) {
             // The role text is passed on as typed; this code does not compare it with the names
             // in the usage line.
             Print(out, ops.AddOperator(line.operands[0], line.Has("role") ? Text(line, "role") : "operator", who));
         }},
        {"operators", "list", "", 0, {}, {}, [](Operations& ops, const CommandLine&, std::ostream& out, const Actor&) {
             PrintEach(out, ops.Operators());
         }},
    };
    return commands;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Gives "settings set KEY VALUE [--game GAME_ID]" for a command with operands and "users list",
// without a trailing space, for one that has none.
std::string CommandUsage(const AdminCommand& command) {
    std::string usage = std::string(command.group) + " " + command.verb;
    if (*command.operands) usage += std::string(" ") + command.operands;
    return usage;
}

// Both words must match exactly. A result other than null also proves that args holds at least two
// words, which ReadArguments relies on.
const AdminCommand* FindCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) return nullptr;
    for (const AdminCommand& command : Commands())
        if (args[0] == command.group && args[1] == command.verb) return &command;
    return nullptr;
}

// The command's operands and options, checked; throws AdminError naming what is wrong.
CommandLine ReadArguments(const AdminCommand& command, const std::vector<std::string>& args) {
    std::string error;
    // The first two words named the command and are skipped; begin() + 2 needs the two words that
    // FindCommand has checked for.
    std::optional<CommandLine> line =
        ParseCommandLine(std::vector<std::string>(args.begin() + 2, args.end()), command.spec, error);
    if (!line) throw AdminError{CommandUsage(command) + ": " + error};
    // Must come before the checks below: "settings set --help" has no operands and would otherwise
    // be refused for wanting 2.
    if (line->help) return *line;
    // "user show" without an address gives "user show EMAIL: wants 1 operand, not 0".
    if (line->operands.size() != command.operandCount)
        throw AdminError{CommandUsage(command) + ": wants " + std::to_string(command.operandCount) + " operand" +
                         (command.operandCount == 1 ? "" : "s") + ", not " + std::to_string(line->operands.size())};
    for (const char* option : command.required)
        if (!line->Has(option)) throw AdminError{CommandUsage(command) + ": --" + option + " is missing"};
    return *line;
}

} // namespace

// Goes through Json instead of joining strings, so quotes and line breaks in the message are
// escaped and the output stays one line.
int PrintError(std::ostream& out, const std::string& message) {
    Json line = Json::object();
    line["error"] = message;
    Print(out, line);
    return 1;
}

// The init and backup lines are written by hand because the table has no entry for them; the
// others are built from it.
std::string AdminUsage() {
    std::string usage = "usage: skewer-server admin [--config FILE] [--data-dir DIR | --database URL] COMMAND\n"
                        "Each command prints JSON lines; COMMAND --help shows one command. Commands:\n"
                        "  init                 make the database (serve makes it too); no other command does\n"
                        "  backup FILE          a consistent copy of the SQLite database into the new FILE\n";
    for (const AdminCommand& command : Commands()) usage += "  " + CommandUsage(command) + "\n";
    return usage;
}

int RunAdmin(const std::function<Database&()>& db, const std::vector<std::string>& args, std::ostream& out, std::int64_t nowMs,
             const std::string& actor) {
    // The call of db() lies inside this block too, so a database that does not open is reported as
    // an error line like the rest.
    try {
        if (args.empty()) throw AdminError{"admin wants a command (admin --help lists them)"};
        if (args[0] == "--help" || args[0] == "-h") {
            out << AdminUsage();
            return 0;
        }
        const AdminCommand* command = FindCommand(args);
        if (!command) throw AdminError{"unknown admin command (admin --help lists them)"};
        const CommandLine line = ReadArguments(*command, args);
        if (line.help) {
            out << "usage: skewer-server admin " << CommandUsage(*command) << "\n";
            return 0;
        }
        // The first use of the database. The clock gives the same nowMs each time it is asked, so
        // all stamps of one command agree.
        Operations ops(db(), [nowMs] { return nowMs; });
        command->run(ops, line, out, Actor{actor});
    } catch (const AdminError& e) {
        return PrintError(out, e.message);
    } catch (const std::exception& e) {
        // Refusals of the operations, and the database's own failures, in the same shape.
        return PrintError(out, e.what());
    }
    return 0;
}

} // namespace skewer::backend
