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

#include "backend/Admin.hpp"
#include "backend/GameServer.hpp"
#include "backend/Secrets.hpp"
#include "platform/types/Config.hpp"
#include "storage/StringCipher.hpp"

namespace skewer::testing {

namespace {
constexpr const char* GOOGLE_AUDIENCE = "local-test.apps.example.com";
constexpr const char* FACEBOOK_AUDIENCE = "local-test-facebook";

std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
} // namespace

struct LocalGameServer::State {
    std::shared_ptr<std::atomic<std::int64_t>> offsetMs = std::make_shared<std::atomic<std::int64_t>>(0);
    EVP_PKEY* key = nullptr;
    std::unique_ptr<backend::GameServer> server;
    ~State() { EVP_PKEY_free(key); }
    std::int64_t NowMs() const { return WallMs() + offsetMs->load(); }
};

LocalGameServer::LocalGameServer() : state_(std::make_unique<State>()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "skewer-server-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;

    if (StringCipher::passPhrase.empty()) StringCipher::passPhrase = backend::Secrets::RandomToken(45).substr(0, 60);

    state_->key = EVP_RSA_gen(2048);
    if (!state_->key) throw std::runtime_error("cannot make an RSA key");
    const std::string keysFile = dir_ + "/provider_keys.pem";
    {
        FILE* f = std::fopen(keysFile.c_str(), "w");
        if (!f || PEM_write_PUBKEY(f, state_->key) != 1) throw std::runtime_error("cannot write the public key");
        std::fclose(f);
    }

    backend::ServerConfig config;
    config.database = dir_ + "/server.sqlite";
    config.passPhrase = StringCipher::passPhrase;
    config.workers = 4;
    config.service.passwordCost = backend::PasswordCost{1, 1024, 1};
    auto offset = state_->offsetMs;
    config.service.nowMs = [offset] { return WallMs() + offset->load(); };
    config.service.providers.google = {keysFile, GOOGLE_AUDIENCE, {"https://accounts.google.com"}};
    config.service.providers.facebook = {keysFile, FACEBOOK_AUDIENCE, {"https://www.facebook.com"}};
    state_->server = std::make_unique<backend::GameServer>(std::move(config));
    state_->server->Start();
}

LocalGameServer::~LocalGameServer() {
    state_->server.reset();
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
    backend::RunAdmin(database(), args, out, state_->NowMs());
    std::vector<Json> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        if (std::optional<Json> j = ParseJsonValue(line)) lines.push_back(*j);
    return lines;
}

namespace {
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
    return at == std::string::npos ? std::string() : body.substr(at + 8, 6);
}

std::string LocalGameServer::ResetToken(const std::string& email) {
    const std::string body = NewestMailBody(*this, email, "Reset");
    const std::size_t at = body.find("token=");
    if (at == std::string::npos) return {};
    const std::size_t end = body.find_first_of("\n ", at);
    return body.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
}

void LocalGameServer::AdvanceClock(std::int64_t seconds) { *state_->offsetMs += seconds * 1000; }

std::string LocalGameServer::IdToken(const std::string& provider, const std::string& subject, const std::string& email,
                                     std::int64_t lifetimeSeconds) {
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
    claims["iat"] = now - 10;
    claims["exp"] = now + lifetimeSeconds;
    const std::string signedPart =
        backend::Secrets::Base64Url(DumpJson(header)) + "." + backend::Secrets::Base64Url(DumpJson(claims));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::size_t length = 0;
    std::string signature;
    if (ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, state_->key) == 1 &&
        EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1) {
        signature.resize(length);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size());
        signature.resize(length);
    }
    EVP_MD_CTX_free(ctx);
    return signedPart + "." + backend::Secrets::Base64Url(signature);
}

backend::Database& LocalGameServer::database() { return state_->server->database(); }

} // namespace skewer::testing
