// skewer-server: the game server, and the operator's commands on its database.
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "server/Admin.hpp"
#include "server/transport/GameServer.hpp"
#include "server/ServerOptions.hpp"
#include "server/console/ConsoleServer.hpp"
#include "types/Json.hpp"
#include "types/CommandLine.hpp"
#include "types/Config.hpp"
#include "types/Log.hpp"

using namespace skewer;
using namespace skewer::backend;

namespace {

const char* const USAGE =
    "usage: skewer-server COMMAND [OPTIONS]\n"
    "  skewer-server serve [OPTIONS]      run the game server (serve --help lists its options)\n"
    "  skewer-server admin [--config FILE] [--data-dir DIR | --database URL] COMMAND ...\n"
    "                                     the operator's commands on the database (admin --help)\n"
    "  skewer-server --version\n";

// Configuration faults (bad options, an unreadable file, no pass phrase) exit with 2: the unit
// does not restart the server for them.
int Serve(const std::vector<std::string>& args) {
    std::string error;
    std::optional<ServeCommand> command = ParseServeArgs(args, error);
    if (!command) {
        std::fprintf(stderr, "skewer-server serve: %s\n%s", error.c_str(), ServeUsage());
        return 2;
    }
    if (command->help) {
        std::printf("%s", ServeUsage());
        return 0;
    }
    Log::SetLevel(command->logLevel);
    // A server configured by a file serves clients built with a phrase of their own: a phrase made
    // up here would match none of them.
    if (!command->configFile.empty() && !Config::Find("pass_phrase")) {
        std::fprintf(stderr, "skewer-server serve: no pass phrase is configured: set pass_phrase in %s (the game clients' phrase)\n",
                     command->configFile.c_str());
        return 2;
    }
    if (const std::string settingsError = Config::SettingsFileError(); !settingsError.empty()) {
        std::fprintf(stderr, "skewer-server: %s\n", settingsError.c_str());
        return 1;
    }
    const Config::PassPhrase phrase = Config::LoadPassPhrase();
    if (!phrase.ok()) {
        std::fprintf(stderr, "skewer-server: cannot read the pass phrase: %s\n", phrase.error.c_str());
        return 1;
    }
    command->config.passPhrase = phrase.phrase;
    // serve makes the database (admin never does): its folder first.
    if (!IsPostgresUrl(command->config.database)) {
        const std::filesystem::path folder = std::filesystem::path(command->config.database).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder);
    }
    // INT, TERM and HUP are taken by sigwait below: blocked before any thread starts, so that
    // every thread inherits the mask and none is interrupted.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    Metrics metrics;
    command->config.metrics = &metrics;
    const bool tls = !command->config.tlsCert.empty();
    GameServer server(std::move(command->config));
    server.Start();
    std::unique_ptr<ConsoleServer> console;
    if (command->consoleOn) {
        console = std::make_unique<ConsoleServer>(server.database(), metrics, command->console);
        console->Start();
    }
    // The first line of standard output is the address, for whoever started us on port 0; the
    // console's follows.
    std::printf("%s\n", server.BaseUrl().c_str());
    if (console) std::printf("console: %s\n", console->BaseUrl().c_str());
    std::fflush(stdout);
    Log::Info("skewer-server: serving on " + server.BaseUrl() + (console ? ", console on " + console->BaseUrl() : std::string()));
    for (;;) {
        int signal = 0;
        sigwait(&signals, &signal);
        if (signal != SIGHUP) break;
        // A reload: the settings file again (what a running server can change), and the
        // certificate after a renewal.
        Config::Reload();
        const std::optional<ReloadableSettings> settings = ReadReloadableSettings(
            command->flagLogLevel ? &*command->flagLogLevel : nullptr, command->flagAccessLog, error);
        if (!settings) {
            Log::Error("skewer-server: reload refused, the settings stay: " + error);
            error.clear();
        } else {
            Log::SetLevel(settings->logLevel);
            server.SetAccessLog(settings->accessLog);
            Log::Info("skewer-server: settings reloaded" + (command->configFile.empty() ? std::string() : " from " + command->configFile));
        }
        if (!tls) continue;
        if (const std::string why = server.ReloadCertificate(); !why.empty()) Log::Error("skewer-server: " + why);
        else Log::Info("skewer-server: TLS certificate reloaded");
    }
    if (console) console->Stop();
    server.Stop();
    return 0;
}

std::string UserName() {
    const passwd* pw = getpwuid(getuid());
    return pw ? pw->pw_name : std::to_string(getuid());
}

// Every failure of admin, its own options included, is one {"error": ...} line and status 1.
int Admin(const std::vector<std::string>& args) {
    // The database options come before the command; the command reads the rest.
    static const CommandSpec SPEC{{{"config", "FILE"}, {"data-dir", "DIR"}, {"database", "URL"}}, true};
    std::string error;
    const std::optional<CommandLine> line = ParseCommandLine(args, SPEC, error);
    if (!line) return PrintError(std::cout, "admin: " + error);
    if (line->help) {
        std::printf("%s", AdminUsage().c_str());
        return 0;
    }
    if (line->operands.empty()) return PrintError(std::cout, "admin wants a command (admin --help lists them)");
    if (line->Has("data-dir") && line->Has("database"))
        return PrintError(std::cout, "--data-dir and --database name two databases; give one");
    UseConfigFile(line->Value("config"), error);
    if (!error.empty()) return PrintError(std::cout, error);
    const std::optional<std::string> location = ConfiguredDatabase(line->Value("database"), line->Value("data-dir"), error);
    if (!location) return PrintError(std::cout, error);
    const std::vector<std::string>& words = line->operands;
    try {
        if (words[0] == "init") {
            // The one command that makes a database (serve makes one as well).
            if (!IsPostgresUrl(*location)) std::filesystem::create_directories(std::filesystem::path(*location).parent_path().empty() ? "." : std::filesystem::path(*location).parent_path());
            std::unique_ptr<Database> db = Database::Open(*location);
            Json out = Json::object();
            out["database"] = IsPostgresUrl(*location) ? "postgresql" : std::filesystem::absolute(*location).string();
            out["schemaVersion"] = db->SchemaVersion();
            std::cout << DumpJson(out) << "\n";
            return 0;
        }
        if (words[0] == "backup") {
            if (words.size() != 2) return PrintError(std::cout, "backup wants the FILE to write");
            if (IsPostgresUrl(*location))
                return PrintError(std::cout, "a PostgreSQL database is backed up with pg_dump or a standby (docs/server.md)");
            Database::OpenExisting(*location).reset();
            BackupSqlite(*location, words[1]);
            Json out = Json::object();
            out["backup"] = words[1];
            out["bytes"] = static_cast<std::int64_t>(std::filesystem::file_size(words[1]));
            std::cout << DumpJson(out) << "\n";
            return 0;
        }
        std::unique_ptr<Database> db;
        const auto open = [&]() -> Database& {
            if (!db) db = Database::OpenExisting(*location);
            return *db;
        };
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        return RunAdmin(open, words, std::cout, now, "admin command (" + UserName() + ")");
    } catch (const std::exception& e) {
        return PrintError(std::cout, e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    // What the server writes (the database, its companions) is for its own user only.
    umask(077);
    static const CommandSpec SPEC{{}, true, true};
    std::string error;
    const std::optional<CommandLine> line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), SPEC, error);
    if (!line) {
        std::fprintf(stderr, "skewer-server: %s\n%s", error.c_str(), USAGE);
        return 2;
    }
    if (line->help) {
        std::printf("%s", USAGE);
        return 0;
    }
    if (line->version) {
        std::printf("%s\n", VersionLine("skewer-server").c_str());
        return 0;
    }
    if (line->operands.empty()) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    const std::string& command = line->operands[0];
    const std::vector<std::string> rest(line->operands.begin() + 1, line->operands.end());
    try {
        if (command == "serve") return Serve(rest);
        if (command == "admin") return Admin(rest);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skewer-server: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "skewer-server: unknown command %s\n%s", command.c_str(), USAGE);
    return 2;
}
