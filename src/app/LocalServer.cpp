/*
 * Starts a game server inside the process when the configuration names none, then publishes its
 * address through the process settings. The address is written only after Start returns, so a
 * failed start leaves server_url empty. The returned object owns the server, and destroying it
 * stops the service.
 */
#include "app/LocalServer.hpp"

#include <exception>
#include <filesystem>

#include "server/transport/GameServer.hpp"
#include "server/ServerOptions.hpp"
#include "types/Config.hpp"

namespace skewer {

std::unique_ptr<LocalServer> LocalServer::StartIfNoServerConfigured(const std::string& dataDir, const std::string& passPhrase,
                                                                    std::string& error) {
    // `error` stays untouched here, which lets the caller tell this null from a failed start.
    if (!Config::Get("server_url").empty()) return nullptr;
    try {
        std::filesystem::create_directories(dataDir);
        backend::ServerConfig config;
        config.database = (std::filesystem::path(dataDir) / "server.sqlite").string();
        config.host = "127.0.0.1";
        // Port 0 has the system pick a free port, so BaseUrl is read only after Start.
        config.port = 0;
        config.passPhrase = passPhrase;
        config.workers = 4;
        // The game's own server takes the sign-in stand-ins' tokens, unless configured otherwise.
        if (Config::Get("trust_sign_in_stand_in").empty()) Config::SetForProcess("trust_sign_in_stand_in", "1");
        config.service.providers = backend::ProviderTrustFromConfig();
        std::unique_ptr<LocalServer> local(new LocalServer());
        local->server_ = std::make_unique<backend::GameServer>(std::move(config));
        local->server_->Start();
        // Outranks the settings file and outlives the app's own settings, like the environment.
        Config::SetForProcess("server_url", local->BaseUrl());
        Config::SetForProcess("dev_server_url", local->BaseUrl());
        return local;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

LocalServer::~LocalServer() {
    // `server_` is still null if building the GameServer threw.
    if (server_) server_->Stop();
}

std::string LocalServer::BaseUrl() const { return server_->BaseUrl(); }

} // namespace skewer
