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
#include "server/GameServer.hpp"
#include "server/ServerOptions.hpp"
#include "types/Config.hpp"
#include "types/Log.hpp"

using namespace skewer;
using namespace skewer::backend;

namespace {

const char* const USAGE =
    "usage:\n"
    "  skewer-server serve --data-dir DIR --listen 127.0.0.1:PORT [--database URL]\n"
    "                      [--tls-cert FILE --tls-key FILE] [--public-url URL] [--workers N]\n"
    "                      [--trusted-proxy ADDRESS]... [--access-log]\n"
    "  skewer-server admin [--data-dir DIR | --database URL] COMMAND\n"
    "    settings show | settings set KEY VALUE | users list | user show EMAIL |\n"
    "    withdrawals list [--pending] | withdrawals complete ID --tx TXID |\n"
    "    withdrawals fail ID --reason TEXT | outbox list | submissions prune --days N |\n"
    "    games list | games set GAME_ID --store STORE_ID --name NAME [--featured] [--position N]\n";

int Serve(const std::vector<std::string>& args) {
    std::string error;
    std::optional<ServerConfig> config = ParseServeArgs(args, error);
    if (!config) {
        std::fprintf(stderr, "skewer-server: %s\n%s", error.c_str(), USAGE);
        return 2;
    }
    const Config::PassPhrase phrase = Config::LoadPassPhrase();
    if (!phrase.ok()) {
        std::fprintf(stderr, "skewer-server: cannot read the pass phrase: %s\n", phrase.error.c_str());
        return 1;
    }
    config->passPhrase = phrase.phrase;
    // INT and TERM are taken by sigwait below: blocked before any thread starts, so that every
    // thread inherits the mask and none is interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    GameServer server(std::move(*config));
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
    std::string dataDir, database;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--data-dir" && i + 1 < args.size()) dataDir = args[++i];
        else if (args[i] == "--database" && i + 1 < args.size()) database = args[++i];
        else rest.push_back(args[i]);
    }
    std::unique_ptr<Database> db = Database::Open(DatabaseLocation(database, dataDir));
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return RunAdmin(*db, rest, std::cout, now);
}

} // namespace

int main(int argc, char** argv) {
    // What the server writes (the database, its companions) is for its own user only.
    umask(077);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::printf("%s", USAGE);
        return args.empty() ? 2 : 0;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (args[0] == "serve") return Serve(rest);
        if (args[0] == "admin") return Admin(rest);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skewer-server: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "skewer-server: unknown command %s\n%s", args[0].c_str(), USAGE);
    return 2;
}
