#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "types/Json.hpp"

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
// server at its public half. With the setting trust_sign_in_stand_in = 1 when it is made, it
// trusts the game's sign-in stand-ins instead, as the game's local server does (their key pair
// in the configuration folder, their issuers).
//
// With SKEWER_BACKEND_TEST_ENGINE=postgres and a cluster at SKEWER_TEST_POSTGRES_URL (see
// tools/pg-test-cluster.sh), the database is a fresh PostgreSQL database instead, dropped
// afterwards; PostgresWanted() without PostgresAvailable() is a reason to skip.
class LocalGameServer {
public:
    LocalGameServer();
    // On the given database (a SQLite file path or a postgresql:// URL), which is kept.
    explicit LocalGameServer(const std::string& database);

    // Sign-ins from one address in a minute that the next server made allows (the server's own
    // limit by default); a test that plays many players from loopback raises it.
    static inline int signInsPerAddressPerMinute = 30;

    static bool PostgresWanted();
    static bool PostgresAvailable();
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
    // Stops the server's clock where it is, so that only AdvanceClock moves it: for tests whose
    // limits count seconds, on machines slow enough (sanitizers) to spend them.
    void FreezeClock();

    // A signed RS256 ID token as the provider ("google" or "facebook") would issue it for the
    // game, valid for `lifetimeSeconds` from the server's clock (negative: already expired).
    std::string IdToken(const std::string& provider, const std::string& subject, const std::string& email,
                        std::int64_t lifetimeSeconds = 3600);

    backend::Database& database();

    // The database's location: the SQLite file, or the PostgreSQL URL.
    const std::string& databaseUrl() const { return database_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string dir_;
    std::string database_;
    std::string droppable_;  // a PostgreSQL database made for this server
};

// A fresh, empty PostgreSQL database on the cluster of SKEWER_TEST_POSTGRES_URL, dropped with the
// guard. url() is empty when no cluster is configured.
class PostgresTestDatabase {
public:
    PostgresTestDatabase();
    ~PostgresTestDatabase();
    PostgresTestDatabase(const PostgresTestDatabase&) = delete;
    PostgresTestDatabase& operator=(const PostgresTestDatabase&) = delete;
    const std::string& url() const { return url_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::string url_;
};

} // namespace skewer::testing
