/*
 * Runs the game server in the test's process and plays the parties around it: the administrator,
 * the mail reader, the identity providers and the clock. The constructor settles the folder, pass
 * phrase, signing key and database first, because the server's configuration is built from them,
 * and then starts the server. Server and fixture read time from the same two atomics, so tokens
 * made here agree with the server after the clock is moved. Mail codes are read back through
 * Admin, whose output is parsed line by line.
 */
#include "support/LocalGameServer.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "server/Admin.hpp"
#include "server/transport/GameServer.hpp"
#include "server/Secrets.hpp"
#include "server/ServerOptions.hpp"
#include "types/Config.hpp"
#include "types/Url.hpp"
#include "protocol/StringCipher.hpp"

namespace skewer::testing {

namespace {
// Each audience is used three times: in the server's provider trust, in the client's settings and
// in the tokens' aud claim. The three must stay equal for a token to be meant for this server.
constexpr const char* GOOGLE_AUDIENCE = "local-test.apps.example.com";
constexpr const char* FACEBOOK_AUDIENCE = "local-test-facebook";

std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
} // namespace

struct LocalGameServer::State {
    // Shared pointers, because the server's nowMs callback keeps its own copies and so does not
    // depend on this State's lifetime.
    std::shared_ptr<std::atomic<std::int64_t>> offsetMs = std::make_shared<std::atomic<std::int64_t>>(0);
    // The wall clock's reading that FreezeClock() holds; 0 while it runs.
    std::shared_ptr<std::atomic<std::int64_t>> frozenMs = std::make_shared<std::atomic<std::int64_t>>(0);
    EVP_PKEY* key = nullptr;
    std::unique_ptr<backend::GameServer> server;
    ~State() { EVP_PKEY_free(key); }
    std::int64_t NowMs() const { return Now(*offsetMs, *frozenMs); }
    // The offset is added to a held clock too, so AdvanceClock still works after FreezeClock: held
    // at 1000000 with an offset of 5000, the time is 1005000.
    static std::int64_t Now(const std::atomic<std::int64_t>& offset, const std::atomic<std::int64_t>& frozen) {
        const std::int64_t held = frozen.load();
        return (held != 0 ? held : WallMs()) + offset.load();
    }
};

namespace {
// An unset variable and an empty one both read as "", so callers need only one check.
std::string EnvOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The cluster's URL with another database name.
std::string WithDatabase(const std::string& url, const std::string& name) {
    const std::size_t query = url.find('?');
    const std::size_t slash = url.rfind('/', query);
    return url.substr(0, slash + 1) + name + (query == std::string::npos ? "" : url.substr(query));
}
} // namespace

bool LocalGameServer::PostgresWanted() { return EnvOr("SKEWER_BACKEND_TEST_ENGINE") == "postgres"; }
bool LocalGameServer::PostgresAvailable() { return !EnvOr("SKEWER_TEST_POSTGRES_URL").empty(); }

PostgresTestDatabase::PostgresTestDatabase() {
    const std::string admin = EnvOr("SKEWER_TEST_POSTGRES_URL");
    // With no cluster both name_ and url_ stay empty, and the destructor takes the empty name as
    // nothing to drop.
    if (admin.empty()) return;
    name_ = "skewer_test_" + backend::Secrets::RandomHex(8);
    // Database names cannot be parameters; this one is made here of hex digits only.
    backend::OpenPostgres(admin)->ExecuteScript("CREATE DATABASE " + name_);
    url_ = WithDatabase(admin, name_);
}

PostgresTestDatabase::~PostgresTestDatabase() {
    if (name_.empty()) return;
    try {
        // FORCE ends sessions still connected to the database; PostgreSQL otherwise refuses to
        // drop it.
        backend::OpenPostgres(EnvOr("SKEWER_TEST_POSTGRES_URL"))->ExecuteScript("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
        // A cluster that went away takes the database with it.
    }
}

LocalGameServer::LocalGameServer() : LocalGameServer(std::string()) {}

LocalGameServer::LocalGameServer(const std::string& database) : state_(std::make_unique<State>()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "skewer-server-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer, and the pattern
    // holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;

    // A pass phrase that the test has already set is kept. One made here is not cleared by the
    // destructor, so a later server in the same process finds it and uses it again.
    if (StringCipher::passPhrase.empty()) StringCipher::passPhrase = backend::Secrets::RandomHex(30);

    state_->key = EVP_RSA_gen(2048);
    if (!state_->key) throw std::runtime_error("cannot make an RSA key");
    const std::string keysFile = dir_ + "/provider_keys.pem";
    {
        // Only the public half goes to disk, for the server to check signatures with; the private
        // half stays in State, where IdToken signs with it.
        FILE* f = std::fopen(keysFile.c_str(), "w");
        if (!f || PEM_write_PUBKEY(f, state_->key) != 1) throw std::runtime_error("cannot write the public key");
        std::fclose(f);
    }

    database_ = database;
    // A database named by the caller wins over the environment. Otherwise a new PostgreSQL
    // database is made if wanted and available, and SQLite is the fallback. droppable_ is set only
    // in this branch, so the destructor never drops a caller's database.
    if (database_.empty() && PostgresWanted() && PostgresAvailable()) {
        const std::string admin = EnvOr("SKEWER_TEST_POSTGRES_URL");
        droppable_ = "skewer_test_" + backend::Secrets::RandomHex(8);
        backend::OpenPostgres(admin)->ExecuteScript("CREATE DATABASE " + droppable_);
        database_ = WithDatabase(admin, droppable_);
    }
    if (database_.empty()) database_ = dir_ + "/server.sqlite";

    backend::ServerConfig config;
    config.database = database_;
    config.passPhrase = StringCipher::passPhrase;
    config.workers = 4;
    config.service.passwordCost = backend::PasswordCost{1, 1024, 1};
    config.service.signInsPerAddressPerMinute = signInsPerAddressPerMinute;
    // Captures the two pointers by value and reads them at each call, so moving or freezing the
    // clock reaches the running server without a restart.
    config.service.nowMs = [offset = state_->offsetMs, frozen = state_->frozenMs] { return State::Now(*offset, *frozen); };
    if (Config::Get("trust_sign_in_stand_in") == "1") {
        // As the game's local server: the sign-in stand-ins of the configuration folder sign.
        config.service.providers = backend::ProviderTrustFromConfig();
        // Only the audiences are replaced, to match the client ids that UseAsGameServer sets; the
        // rest of the trust stays as loaded.
        config.service.providers.google.audience = GOOGLE_AUDIENCE;
        config.service.providers.facebook.audience = FACEBOOK_AUDIENCE;
    } else {
        config.service.providers.google = {keysFile, GOOGLE_AUDIENCE, {"https://accounts.google.com"}};
        config.service.providers.facebook = {keysFile, FACEBOOK_AUDIENCE, {"https://www.facebook.com"}};
    }
    state_->server = std::make_unique<backend::GameServer>(std::move(config));
    state_->server->Start();
}

LocalGameServer::~LocalGameServer() {
    // The server goes first: its database is dropped and its folder, which may hold the SQLite
    // file, is deleted only after it is gone.
    state_->server.reset();
    if (!droppable_.empty()) {
        try {
            backend::OpenPostgres(EnvOr("SKEWER_TEST_POSTGRES_URL"))
                ->ExecuteScript("DROP DATABASE IF EXISTS " + droppable_ + " WITH (FORCE)");
        } catch (...) {
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string LocalGameServer::BaseUrl() const { return state_->server->BaseUrl(); }
int LocalGameServer::port() const { return state_->server->port(); }

void LocalGameServer::UseAsGameServer() const {
    Config::Set("server_url", BaseUrl());
    Config::Set("dev_server_url", BaseUrl());
    Config::Set("google_web_client_id", GOOGLE_AUDIENCE);
    Config::Set("facebook_app_id", FACEBOOK_AUDIENCE);
}

std::vector<Json> LocalGameServer::Admin(const std::vector<std::string>& args) {
    std::ostringstream out;
    // The command works on the running server's own database and gets the fixture's time, so it
    // sees the same shifted or frozen clock. Output lines that do not parse as JSON are skipped
    // below.
    backend::RunAdmin([this]() -> backend::Database& { return database(); }, args, out, state_->NowMs());
    std::vector<Json> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        if (std::optional<Json> j = ParseJsonValue(line)) lines.push_back(*j);
    return lines;
}

namespace {
// Each match overwrites the one before, so the last one listed is returned; this counts on the
// outbox being listed oldest first. The subject match is case-sensitive.
std::string NewestMailBody(LocalGameServer& s, const std::string& email, const std::string& subjectPart) {
    std::string body;
    for (const Json& line : s.Admin({"outbox", "list"}))
        if (line.value("to", "") == email && line.value("subject", "").find(subjectPart) != std::string::npos)
            body = line.value("body", "");
    return body;
}
} // namespace

std::string LocalGameServer::VerificationCode(const std::string& email) {
    const std::string body = NewestMailBody(*this, email, "verification code");
    const std::size_t at = body.find("code is ");
    // 8 is the length of "code is ", so "code is 123456." gives "123456".
    return at == std::string::npos ? std::string() : body.substr(at + 8, 6);
}

std::string LocalGameServer::ResetToken(const std::string& email) {
    const std::string body = NewestMailBody(*this, email, "Reset");
    const std::size_t at = body.find("token=");
    if (at == std::string::npos) return {};
    const std::size_t end = body.find_first_of("\n ", at);
    // 6 is the length of "token=". With "token=" at 20 and a line break at 32, the token is the 32
    // - 20 - 6 = 6 characters from 26. With no space or line break after it, the token runs to the
    // end of the body.
    return body.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
}

void LocalGameServer::AdvanceClock(std::int64_t seconds) { *state_->offsetMs += seconds * 1000; }
// Stores the wall time without the offset, since Now() adds that itself; storing NowMs() would
// count earlier advances twice.
void LocalGameServer::FreezeClock() { *state_->frozenMs = WallMs(); }

std::string LocalGameServer::IdToken(const std::string& provider, const std::string& subject, const std::string& email,
                                     std::int64_t lifetimeSeconds) {
    // Any provider name other than "google" is treated as Facebook.
    const bool google = provider == "google";
    const std::int64_t now = state_->NowMs() / 1000;
    Json header = Json::object();
    header["alg"] = "RS256";
    header["typ"] = "JWT";
    Json claims = Json::object();
    claims["iss"] = google ? "https://accounts.google.com" : "https://www.facebook.com";
    claims["aud"] = google ? GOOGLE_AUDIENCE : FACEBOOK_AUDIENCE;
    claims["sub"] = subject;
    if (!email.empty()) {
        claims["email"] = email;
        claims["email_verified"] = true;
    }
    // With now at 1000 and a lifetime of 3600, iat is 990 and exp 4600; a lifetime of -60 gives
    // exp 940, already past.
    claims["iat"] = now - 10;
    claims["exp"] = now + lifetimeSeconds;
    const std::string signedPart =
        Base64UrlEncode(DumpJson(header)) + "." + Base64UrlEncode(DumpJson(claims));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::size_t length = 0;
    std::string signature;
    // RS256 is RSA with SHA-256, so the digest here must match the header's alg. The first
    // EVP_DigestSign, given no buffer, only reports the largest signature size; the second signs
    // and sets the true length, hence the two resizes.
    if (ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, state_->key) == 1 &&
        EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1) {
        signature.resize(length);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size());
        signature.resize(length);
    }
    EVP_MD_CTX_free(ctx);
    return signedPart + "." + Base64UrlEncode(signature);
}

backend::Database& LocalGameServer::database() { return state_->server->database(); }

} // namespace skewer::testing
