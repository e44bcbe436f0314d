#include "app/LocalServer.hpp"

#include <cstdlib>
#include <exception>
#include <filesystem>

#include "server/transport/GameServer.hpp"
#include "server/ServerOptions.hpp"
#include "types/Config.hpp"

namespace skewer {

std::unique_ptr<LocalServer> LocalServer::StartIfNoServerConfigured(const std::string& dataDir, const std::string& passPhrase,
                                                                    std::string& error) {
    if (!Config::Get("server_url").empty()) return nullptr;
    try {
        std::filesystem::create_directories(dataDir);
        backend::ServerConfig config;
        config.database = (std::filesystem::path(dataDir) / "server.sqlite").string();
        config.host = "127.0.0.1";
        config.port = 0;
        config.passPhrase = passPhrase;
        config.workers = 4;
        // The game's own server takes the sign-in stand-ins' tokens, unless configured otherwise.
        if (Config::Get("trust_sign_in_stand_in").empty()) setenv("SKEWER_TRUST_SIGN_IN_STAND_IN", "1", 1);
        config.service.providers = backend::ProviderTrustFromConfig();
        std::unique_ptr<LocalServer> local(new LocalServer());
        local->server_ = std::make_unique<backend::GameServer>(std::move(config));
        local->server_->Start();
        // The environment outranks the settings file and outlives the app's own settings.
        setenv("SKEWER_SERVER_URL", local->BaseUrl().c_str(), 1);
        setenv("SKEWER_DEV_SERVER_URL", local->BaseUrl().c_str(), 1);
        return local;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

LocalServer::~LocalServer() {
    if (server_) server_->Stop();
}

std::string LocalServer::BaseUrl() const { return server_->BaseUrl(); }

} // namespace skewer
