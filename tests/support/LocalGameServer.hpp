#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types/Json.hpp"

namespace skewer::backend {
class GameServer;
class Database;
} // namespace skewer::backend

namespace skewer::testing {

// The real game server, in this process, on a free loopback port over a fresh SQLite database in
// a temporary folder (removed afterwards), for end-to-end tests of anything that talks to it.
//
//   StringCipher::passPhrase = "...";     // the server uses the client's pass phrase
//   LocalGameServer server;               // serving from here on
//   server.UseAsGameServer();             // the client's server_url -> server.BaseUrl()
//   ... the client's services sign up, register points ...
//   server.Admin({"settings", "set", "MaxPointsPerUpdate", "100"});   // JSON lines back
//   std::string code = server.VerificationCode("ann@example.com");   // from the outbox
//
// When StringCipher::passPhrase is empty, one is made and set. Passwords are hashed with a small
// argon2id cost, so that tests stay quick. The server's clock is the wall clock plus an offset
// that AdvanceClock moves (energy refills, code and session expiry). Google and Facebook ID
// tokens made by IdToken are trusted: the fixture makes its own RSA key pair and points the
// server at its public half.
class LocalGameServer {
public:
    LocalGameServer();
    ~LocalGameServer();
    LocalGameServer(const LocalGameServer&) = delete;
    LocalGameServer& operator=(const LocalGameServer&) = delete;

    // "http://127.0.0.1:<port>/"
    std::string BaseUrl() const;
    int port() const;
    // Points the client's "server_url" and "dev_server_url" settings at this server.
    void UseAsGameServer() const;
    // The folder of the database file.
    const std::string& dataDir() const { return dir_; }

    // Runs an admin command (as `skewer-server admin ...` would) and returns its JSON lines; an
    // {"error": ...} line comes back like any other.
    std::vector<Json> Admin(const std::vector<std::string>& args);

    // The six digits of the newest verification mail to `email`, or "" when there is none.
    std::string VerificationCode(const std::string& email);
    // The reset token of the newest reset mail to `email`, or "".
    std::string ResetToken(const std::string& email);

    void AdvanceClock(std::int64_t seconds);

    // A signed RS256 ID token as the provider ("google" or "facebook") would issue it for the
    // game, valid for `lifetimeSeconds` from the server's clock (negative: already expired).
    std::string IdToken(const std::string& provider, const std::string& subject, const std::string& email,
                        std::int64_t lifetimeSeconds = 3600);

    backend::Database& database();

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string dir_;
};

} // namespace skewer::testing
