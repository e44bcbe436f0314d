#pragma once
#include <memory>
#include <string>

namespace skewer {

namespace backend {
class GameServer;
}

// The game server for a machine without one: when no server URL is configured, the game runs the
// real server on its own threads, on a free loopback port with its SQLite database in the
// player's data folder, and points the client at it (plain http, loopback only).
//
// Threads rather than a child process: the server then lives exactly as long as the game, also
// when the game is killed, with nothing to find on disk, nothing left behind and no orphan to
// reap; and it shares the game's configuration (the pass phrase) without passing it on. What the
// server has acknowledged is committed in the database file before the answer leaves, so a
// killed game loses nothing of it.
class LocalServer {
public:
    // The running server, or nullptr when a server URL is configured (nothing to do) or the
    // server could not start (`error` says why; the game then plays offline).
    static std::unique_ptr<LocalServer> StartIfNoServerConfigured(const std::string& dataDir, const std::string& passPhrase,
                                                                  std::string& error);
    ~LocalServer();  // stops serving
    std::string BaseUrl() const;

private:
    LocalServer() = default;
    std::unique_ptr<backend::GameServer> server_;
};

} // namespace skewer
