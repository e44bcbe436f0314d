#pragma once
#include <optional>
#include <string>
#include <vector>

#include "server/transport/GameServer.hpp"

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

// The database of `--database URL`, else the SQLite file server.sqlite in `dataDir`.
std::string DatabaseLocation(const std::string& databaseUrl, const std::string& dataDir);

// The `serve` command line; std::nullopt with `error` set when it does not read.
struct ServeCommand {
    bool help = false;  // --help: print ServeUsage() and nothing else
    ServerConfig config;
};
std::optional<ServeCommand> ParseServeArgs(const std::vector<std::string>& args, std::string& error);
const char* ServeUsage();

} // namespace skewer::backend
