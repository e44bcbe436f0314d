#include "server/ServerOptions.hpp"

#include <filesystem>

#include "protocol/StandInSignIn.hpp"
#include "types/CommandLine.hpp"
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

const char* ServeUsage() {
    return "usage: skewer-server serve [--data-dir DIR] [--database URL] [--listen HOST:PORT]\n"
           "                           [--tls-cert FILE --tls-key FILE] [--public-url URL] [--workers N]\n"
           "                           [--trusted-proxy ADDRESS]... [--access-log]\n"
           "  --data-dir DIR         the folder of server.sqlite (default: the current folder)\n"
           "  --database URL         a PostgreSQL URL (postgresql://...) or an SQLite file instead\n"
           "  --listen HOST:PORT     where to listen (default 127.0.0.1:0, a free port); the first line\n"
           "                         printed is the base URL\n"
           "  --tls-cert FILE, --tls-key FILE   serve HTTPS with this certificate and key\n"
           "  --public-url URL       the base URL players reach (reset links point there; default: the\n"
           "                         server's own address)\n"
           "  --workers N            request threads, 1 to 256 (default: one per core, at least 4)\n"
           "  --trusted-proxy ADDRESS  a proxy whose X-Forwarded-For is believed (repeatable)\n"
           "  --access-log           log one line per request\n";
}

std::optional<ServeCommand> ParseServeArgs(const std::vector<std::string>& args, std::string& error) {
    static const CommandSpec SPEC{{{"data-dir", "DIR"},
                                   {"database", "URL"},
                                   {"listen", "HOST:PORT"},
                                   {"tls-cert", "FILE"},
                                   {"tls-key", "FILE"},
                                   {"public-url", "URL"},
                                   {"workers", "N"},
                                   {"trusted-proxy", "ADDRESS", true},
                                   {"access-log"}}};
    const std::optional<CommandLine> line = ParseCommandLine(args, SPEC, error);
    if (!line) return std::nullopt;
    ServeCommand command;
    if (line->help) {
        command.help = true;
        return command;
    }
    if (!line->operands.empty()) {
        error = "serve takes no operands, not \"" + line->operands[0] + "\"";
        return std::nullopt;
    }
    ServerConfig& config = command.config;
    const auto text = [&](const char* name) { return line->Value(name) ? *line->Value(name) : std::string(); };
    config.tlsCert = text("tls-cert");
    config.tlsKey = text("tls-key");
    config.service.publicUrl = text("public-url");
    config.trustedProxies = line->Values("trusted-proxy");
    config.accessLog = line->Has("access-log");
    if (const std::string* workers = line->Value("workers")) {
        const std::optional<std::int64_t> n = ParseWholeNumber(*workers, 1, 256);
        if (!n) {
            error = "--workers wants a whole number from 1 to 256, not \"" + *workers + "\"";
            return std::nullopt;
        }
        config.workers = static_cast<int>(*n);
    }
    std::string listenError;
    const std::optional<HostPort> listen = ParseHostPort(line->Value("listen") ? *line->Value("listen") : "127.0.0.1:0", listenError);
    if (!listen) {
        error = "--listen " + listenError;
        return std::nullopt;
    }
    config.host = listen->host;
    config.port = listen->port;
    if (config.tlsCert.empty() != config.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return std::nullopt;
    }
    config.database = DatabaseLocation(text("database"), text("data-dir"));
    config.service.providers = ProviderTrustFromConfig();
    config.smtp = SmtpFromConfig();
    return command;
}

} // namespace skewer::backend
