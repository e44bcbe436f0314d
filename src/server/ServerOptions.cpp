#include "server/ServerOptions.hpp"

#include <filesystem>

#include "protocol/StandInSignIn.hpp"
#include "types/Config.hpp"
#include "protocol/GameRules.hpp"

namespace skewer::backend {

namespace {
std::string KeysFile(const char* setting) {
    std::string file = Config::Get(setting);
    if (!file.empty()) return file;
    const std::filesystem::path fallback = std::filesystem::path(Config::ConfigDir()) / "provider_keys.pem";
    std::error_code ec;
    return std::filesystem::exists(fallback, ec) ? fallback.string() : std::string();
}
} // namespace

ProviderTrust ProviderTrustFromConfig() {
    ProviderTrust t;
    t.google.keysFile = KeysFile("google_keys_file");
    t.google.audience = Config::Get(GameRules::GOOGLE_WEB_CLIENT_ID_SETTING);
    t.google.issuers = {"https://accounts.google.com", "accounts.google.com"};
    t.facebook.keysFile = KeysFile("facebook_keys_file");
    t.facebook.audience = Config::Get("facebook_app_id");
    t.facebook.issuers = {"https://www.facebook.com", "https://facebook.com"};
    // Only a server told so (the game's own local server) takes the stand-ins' tokens, and only
    // for a provider whose keys are not configured.
    if (Config::Get("trust_sign_in_stand_in") == "1") {
        const std::string standIn = (std::filesystem::path(Config::ConfigDir()) / StandInSignIn::JWKS_FILE).string();
        if (Config::Get("google_keys_file").empty()) {
            t.google.keysFile = standIn;
            t.google.issuers = {StandInSignIn::GOOGLE_ISSUER};
        }
        if (Config::Get("facebook_keys_file").empty()) {
            t.facebook.keysFile = standIn;
            t.facebook.issuers = {StandInSignIn::FACEBOOK_ISSUER};
        }
    }
    return t;
}

SmtpConfig SmtpFromConfig() {
    SmtpConfig smtp;
    smtp.url = Config::Get("smtp_url");
    smtp.from = Config::Get("smtp_from");
    smtp.user = Config::Get("smtp_user");
    smtp.password = Config::Get("smtp_password");
    return smtp;
}

std::string DatabaseLocation(const std::string& databaseUrl, const std::string& dataDir) {
    if (!databaseUrl.empty()) return databaseUrl;
    const std::filesystem::path dir = dataDir.empty() ? std::filesystem::path(".") : std::filesystem::path(dataDir);
    std::filesystem::create_directories(dir);
    return (dir / "server.sqlite").string();
}

std::optional<ServerConfig> ParseServeArgs(const std::vector<std::string>& args, std::string& error) {
    ServerConfig config;
    std::string dataDir, database, listen = "127.0.0.1:0";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        std::optional<std::string> v;
        if (a == "--data-dir" && (v = value())) dataDir = *v;
        else if (a == "--database" && (v = value())) database = *v;
        else if (a == "--listen" && (v = value())) listen = *v;
        else if (a == "--tls-cert" && (v = value())) config.tlsCert = *v;
        else if (a == "--tls-key" && (v = value())) config.tlsKey = *v;
        else if (a == "--public-url" && (v = value())) config.service.publicUrl = *v;
        else if (a == "--workers" && (v = value())) config.workers = std::atoi(v->c_str());
        else if (a == "--trusted-proxy" && (v = value())) config.trustedProxies.push_back(*v);
        else if (a == "--access-log") config.accessLog = true;
        else if (error.empty()) error = "unknown option " + a;
        if (!error.empty()) return std::nullopt;
    }
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        error = "--listen wants HOST:PORT";
        return std::nullopt;
    }
    config.host = listen.substr(0, colon);
    config.port = std::atoi(listen.c_str() + colon + 1);
    if (config.port < 0 || config.port > 65535) {
        error = "--listen: bad port";
        return std::nullopt;
    }
    if (config.tlsCert.empty() != config.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return std::nullopt;
    }
    config.database = DatabaseLocation(database, dataDir);
    config.service.providers = ProviderTrustFromConfig();
    config.smtp = SmtpFromConfig();
    return config;
}

} // namespace skewer::backend
