#include "server/ServerOptions.hpp"

#include <filesystem>
#include <fstream>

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
    return (dir / "server.sqlite").string();
}

namespace {

// Whether a database URL carries a password: postgresql://user:secret@host/db or ?password=.
bool HasPassword(const std::string& url) {
    if (!IsPostgresUrl(url)) return false;
    const std::size_t start = url.find("://") + 3;
    const std::size_t at = url.find('@', start);
    const std::size_t slash = url.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash) && url.find(':', start) < at) return true;
    return url.find("password=") != std::string::npos;
}

std::string Trimmed(std::string text) {
    const char* blanks = " \t\r\n";
    text.erase(0, text.find_first_not_of(blanks));
    text.erase(text.find_last_not_of(blanks) + 1);
    return text;
}

// The command line's value, else the setting's.
std::string Pick(const std::string* flag, const char* setting) { return flag ? *flag : Config::Get(setting); }

} // namespace

std::string UseConfigFile(const std::string* flag, std::string& error) {
    error.clear();
    std::string file;
    if (flag) {
        file = *flag;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) {
            error = "--config: no configuration file " + file;
            return {};
        }
        Config::Set("settings_file", file);
    } else if (std::optional<std::string> named = Config::Find("settings_file")) {
        file = *named;
    } else {
        std::error_code ec;
        if (!std::filesystem::exists(SYSTEM_CONFIG_FILE, ec)) return {};
        file = SYSTEM_CONFIG_FILE;
        Config::Set("settings_file", file);
    }
    Config::Reload();
    if (std::string why = Config::SettingsFileError(); !why.empty()) error = why;
    return file;
}

std::optional<std::string> ConfiguredDatabase(const std::string* flagDatabase, const std::string* flagDataDir, std::string& error) {
    if (flagDatabase && HasPassword(*flagDatabase)) {
        error = "--database carries a password, which every local user can read in the process list: give it in a libpq "
                "password file (PGPASSFILE), PGPASSWORD, or the setting database_url_file";
        return std::nullopt;
    }
    std::string url = Pick(flagDatabase, "database");
    if (url.empty() && !flagDataDir) {
        if (const std::string file = Config::Get("database_url_file"); !file.empty()) {
            std::ifstream in(file);
            std::getline(in, url);
            url = Trimmed(url);
            if (!in && url.empty()) {
                error = "database_url_file: cannot read " + file;
                return std::nullopt;
            }
        }
    }
    return DatabaseLocation(url, Pick(flagDataDir, "data_dir"));
}

std::optional<ReloadableSettings> ReadReloadableSettings(const std::string* flagLogLevel, bool flagAccessLog, std::string& error) {
    ReloadableSettings r;
    const std::string level = Pick(flagLogLevel, "log_level");
    if (!level.empty()) {
        const std::optional<Log::Level> parsed = Log::ParseLevel(level);
        if (!parsed) {
            error = "the log level is debug, info or error, not \"" + level + "\"";
            return std::nullopt;
        }
        r.logLevel = *parsed;
    }
    const std::string access = Config::Get("access_log");
    if (!access.empty() && access != "0" && access != "1" && access != "true" && access != "false") {
        error = "access_log is 1 or 0, not \"" + access + "\"";
        return std::nullopt;
    }
    r.accessLog = flagAccessLog || access == "1" || access == "true";
    return r;
}

const char* ServeUsage() {
    return "usage: skewer-server serve [--config FILE] [--data-dir DIR] [--database URL] [--listen HOST:PORT]\n"
           "                           [--console-listen HOST:PORT] [--tls-cert FILE --tls-key FILE]\n"
           "                           [--public-url URL] [--workers N] [--trusted-proxy ADDRESS]...\n"
           "                           [--access-log] [--log-level LEVEL]\n"
           "  --config FILE          the settings file (default: " "/etc/skewer-server/skewer-server.conf when it\n"
           "                         exists); each option below is also a setting there, with _ for -\n"
           "  --data-dir DIR         the folder of server.sqlite (default: the current folder)\n"
           "  --database URL         a PostgreSQL URL (postgresql://..., without a password) or an SQLite file\n"
           "  --listen HOST:PORT     where to listen (default 127.0.0.1:0, a free port); the first line\n"
           "                         printed is the base URL\n"
           "  --console-listen HOST:PORT  the operators' console (default 127.0.0.1:0; \"off\" for none);\n"
           "                         printed as the second line, \"console: URL\"\n"
           "  --tls-cert FILE, --tls-key FILE   serve HTTPS with this certificate and key (SIGHUP reloads them)\n"
           "  --public-url URL       the base URL players reach (reset links point there; default: the\n"
           "                         server's own address)\n"
           "  --workers N            request threads, 1 to 256 (default: eight per core, at most 256)\n"
           "  --trusted-proxy ADDRESS  a proxy whose X-Forwarded-For is believed (repeatable)\n"
           "  --access-log           log one line per request\n"
           "  --log-level LEVEL      debug, info (the default) or error\n";
}

std::optional<ServeCommand> ParseServeArgs(const std::vector<std::string>& args, std::string& error) {
    static const CommandSpec SPEC{{{"config", "FILE"},
                                   {"data-dir", "DIR"},
                                   {"database", "URL"},
                                   {"listen", "HOST:PORT"},
                                   {"console-listen", "HOST:PORT"},
                                   {"tls-cert", "FILE"},
                                   {"tls-key", "FILE"},
                                   {"public-url", "URL"},
                                   {"workers", "N"},
                                   {"trusted-proxy", "ADDRESS", true},
                                   {"access-log"},
                                   {"log-level", "LEVEL"}}};
    error.clear();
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
    command.configFile = UseConfigFile(line->Value("config"), error);
    if (!error.empty()) return std::nullopt;
    const auto setting = [&](const char* option, const char* name) { return Pick(line->Value(option), name); };
    ServerConfig& config = command.config;
    config.tlsCert = setting("tls-cert", "tls_cert");
    config.tlsKey = setting("tls-key", "tls_key");
    config.service.publicUrl = setting("public-url", "public_url");
    config.trustedProxies = line->Values("trusted-proxy");
    if (config.trustedProxies.empty()) {
        std::string list = Config::Get("trusted_proxies");
        for (std::size_t at = 0; at <= list.size();) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            if (std::string one = Trimmed(list.substr(at, comma - at)); !one.empty()) config.trustedProxies.push_back(one);
            at = comma + 1;
        }
    }
    const std::optional<ReloadableSettings> reloadable = ReadReloadableSettings(line->Value("log-level"), line->Has("access-log"), error);
    if (!reloadable) return std::nullopt;
    config.accessLog = reloadable->accessLog;
    command.logLevel = reloadable->logLevel;
    if (line->Value("log-level")) command.flagLogLevel = *line->Value("log-level");
    command.flagAccessLog = line->Has("access-log");
    if (const std::string workers = setting("workers", "workers"); !workers.empty()) {
        const std::optional<std::int64_t> n = ParseWholeNumber(workers, 1, 256);
        if (!n) {
            error = "--workers wants a whole number from 1 to 256, not \"" + workers + "\"";
            return std::nullopt;
        }
        config.workers = static_cast<int>(*n);
    }
    std::string listenText = setting("listen", "listen");
    std::string listenError;
    const std::optional<HostPort> listen = ParseHostPort(listenText.empty() ? "127.0.0.1:0" : listenText, listenError);
    if (!listen) {
        error = "--listen " + listenError;
        return std::nullopt;
    }
    config.host = listen->host;
    config.port = listen->port;
    const std::string consoleText = setting("console-listen", "console_listen");
    command.consoleOn = consoleText != "off";
    if (command.consoleOn) {
        const std::optional<HostPort> console = ParseHostPort(consoleText.empty() ? "127.0.0.1:0" : consoleText, listenError);
        if (!console) {
            error = "--console-listen " + listenError;
            return std::nullopt;
        }
        command.console.host = console->host;
        command.console.port = console->port;
        command.console.tlsCert = config.tlsCert;
        command.console.tlsKey = config.tlsKey;
        command.console.trustedProxies = config.trustedProxies;
        if (const std::string chart = Config::Get("chart_js_dir"); !chart.empty()) command.console.chartJsDir = chart;
    }
    if (config.tlsCert.empty() != config.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return std::nullopt;
    }
    const std::optional<std::string> database = ConfiguredDatabase(line->Value("database"), line->Value("data-dir"), error);
    if (!database) return std::nullopt;
    config.database = *database;
    config.service.providers = ProviderTrustFromConfig();
    config.smtp = SmtpFromConfig();
    return command;
}

} // namespace skewer::backend
