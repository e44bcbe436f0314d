// skewer-server: the game server, and the operator's commands on its database.
#include <pthread.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "server/Admin.hpp"
#include "server/transport/GameServer.hpp"
#include "server/ServerOptions.hpp"
#include "types/CommandLine.hpp"
#include "types/Config.hpp"
#include "types/Log.hpp"

using namespace skewer;
using namespace skewer::backend;

namespace {

const char* const USAGE =
    "usage: skewer-server COMMAND [OPTIONS]\n"
    "  skewer-server serve [OPTIONS]      run the game server (serve --help lists its options)\n"
    "  skewer-server admin [--data-dir DIR | --database URL] COMMAND ...\n"
    "                                     the operator's commands on the database (admin --help)\n"
    "  skewer-server --version\n";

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
    // INT and TERM are taken by sigwait below: blocked before any thread starts, so that every
    // thread inherits the mask and none is interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    GameServer server(std::move(command->config));
    server.Start();
    // The first line of standard output is the address, for whoever started us on port 0.
    std::printf("%s\n", server.BaseUrl().c_str());
    std::fflush(stdout);
    Log::Info("skewer-server: serving on " + server.BaseUrl());
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}

int Admin(const std::vector<std::string>& args) {
    // The database options come before the command; the command reads the rest.
    static const CommandSpec SPEC{{{"data-dir", "DIR"}, {"database", "URL"}}, true};
    std::string error;
    const std::optional<CommandLine> line = ParseCommandLine(args, SPEC, error);
    if (!line) {
        std::fprintf(stderr, "skewer-server admin: %s\n%s", error.c_str(), AdminUsage().c_str());
        return 2;
    }
    if (line->help || line->operands.empty()) {
        std::printf("%s", AdminUsage().c_str());
        return line->help ? 0 : 2;
    }
    if (line->Has("data-dir") && line->Has("database")) {
        std::fprintf(stderr, "skewer-server admin: --data-dir and --database name two databases; give one\n");
        return 2;
    }
    const auto text = [&](const char* name) { return line->Value(name) ? *line->Value(name) : std::string(); };
    std::unique_ptr<Database> db = Database::Open(DatabaseLocation(text("database"), text("data-dir")));
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return RunAdmin(*db, line->operands, std::cout, now);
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
