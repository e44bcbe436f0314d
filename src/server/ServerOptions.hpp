#pragma once
#include <optional>
#include <string>
#include <vector>

#include "server/transport/GameServer.hpp"
#include "server/console/ConsoleServer.hpp"
#include "types/Log.hpp"

namespace skewer::backend {

// The sign-in trust of the configuration: each provider's audience is its client id setting,
// its keys the file of the setting "<provider>_keys_file", by default the file provider_keys.pem
// of the configuration folder when one is there. With the setting trust_sign_in_stand_in = 1
// (the game's local server sets it; never on by default), a provider without a keys setting
// takes the tokens of the sign-in stand-ins instead: their JWKS in the configuration folder and
// their issuer.
ProviderTrust ProviderTrustFromConfig();

// The mail server of the settings smtp_url, smtp_from, smtp_user and smtp_password.
SmtpConfig SmtpFromConfig();

// The database of `--database URL`, else the SQLite file server.sqlite in `dataDir` (the
// current folder when empty). Makes nothing.
std::string DatabaseLocation(const std::string& databaseUrl, const std::string& dataDir);

// The configuration file of the package, read when no other is named.
inline constexpr const char* SYSTEM_CONFIG_FILE = "/etc/skewer-server/skewer-server.conf";

// Points the settings at the server's configuration file: `--config FILE` (`flag`), else the
// setting settings_file (SKEWER_SETTINGS_FILE), else SYSTEM_CONFIG_FILE when it exists. Settings
// then come from, last wins: the defaults, that file, the environment (SKEWER_<NAME>), the
// command line. The file in use, or "" for none; `error` when it cannot be read.
std::string UseConfigFile(const std::string* flag, std::string& error);

// The database: `--database` (refused when it carries a password, which `ps` would show), else
// the setting database, else the URL in the file of database_url_file, else server.sqlite in
// `--data-dir` or the setting data_dir. std::nullopt with `error` when none of it reads.
std::optional<std::string> ConfiguredDatabase(const std::string* flagDatabase, const std::string* flagDataDir, std::string& error);

// The `serve` command line over the configuration; std::nullopt with `error` set when it does
// not read.
struct ServeCommand {
    bool help = false;  // --help: print ServeUsage() and nothing else
    ServerConfig config;
    bool consoleOn = true;
    ConsoleConfig console;
    std::string configFile;  // the configuration file in use, "" for none
    Log::Level logLevel = Log::Level::Info;
    // The command line's part of the reloadable settings, which a reload keeps.
    std::optional<std::string> flagLogLevel;
    bool flagAccessLog = false;
};
// The settings of `serve` that a reload (SIGHUP) changes in a running server: the log level and
// whether calls are logged. std::nullopt with `error` when they do not read.
struct ReloadableSettings {
    Log::Level logLevel = Log::Level::Info;
    bool accessLog = false;
};
std::optional<ReloadableSettings> ReadReloadableSettings(const std::string* flagLogLevel, bool flagAccessLog, std::string& error);
std::optional<ServeCommand> ParseServeArgs(const std::vector<std::string>& args, std::string& error);
const char* ServeUsage();

} // namespace skewer::backend
