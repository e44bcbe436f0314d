/*
 * Tests when the game starts its own local server and when it leaves a configured one alone. The
 * fixture clears the server environment variables around each test and keeps data under an
 * isolated config directory. One test starts the server with an empty URL, queries it over HTTP,
 * then destroys it and expects requests to fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ApiClient.hpp"
#include "app/LocalServer.hpp"
#include "platform/types/Config.hpp"
#include "server/AccountRecords.hpp"
#include "storage/StringCipher.hpp"
#include "support/IsolatedConfig.hpp"

namespace skewer::testing {
namespace {

class LocalServerTest : public ::testing::Test {
protected:
    LocalServerTest() {
        StringCipher::passPhrase = "Zq3Ks9Mf2Gp2Br6Au4Kx1Uv9Fr8Dt0Rx0Tg8Sz4Yf5Ge9Kz1Nh1Rg0Ho6Qd8J";
        unsetenv("SKEWER_SERVER_URL");
        unsetenv("SKEWER_DEV_SERVER_URL");
    }
    ~LocalServerTest() override {
        unsetenv("SKEWER_SERVER_URL");
        unsetenv("SKEWER_DEV_SERVER_URL");
        std::filesystem::remove_all(dataDir);
    }
    IsolatedConfig config;
    // Built from config, so it must stay declared after it.
    std::string dataDir = config.dir() + "/data";
};

TEST_F(LocalServerTest, WithoutAServerUrlTheGameServesItselfOnLoopback) {
    Config::Set("server_url", "");
    std::string error;
    std::unique_ptr<LocalServer> local = LocalServer::StartIfNoServerConfigured(dataDir, StringCipher::passPhrase, error);
    ASSERT_TRUE(local) << error;
    // rfind from position 0 matches only a prefix.
    EXPECT_EQ(local->BaseUrl().rfind("http://127.0.0.1:", 0), 0u);
    Config::Clear("server_url");
    EXPECT_EQ(Config::Get("server_url"), local->BaseUrl()) << "the client is pointed at it";
    EXPECT_TRUE(std::filesystem::exists(dataDir + "/server.sqlite"));

    const std::string port = local->BaseUrl().substr(17, local->BaseUrl().size() - 18);
    ApiClient device(std::stoi(port));
    EXPECT_TRUE(device.GetAs<AuthenticationResponse>("/api/ServerStatus/status?gameId=skewerdash&gameSettingsVersion=-1").Succeeded);
    local.reset();
    EXPECT_FALSE(device.Get("/api/ServerStatus/status?gameId=skewerdash")) << "stopped with the game";
}

TEST_F(LocalServerTest, AConfiguredServerIsUsedAsItIs) {
    Config::Set("server_url", "https://game.example.org/");
    std::string error;
    EXPECT_FALSE(LocalServer::StartIfNoServerConfigured(dataDir, StringCipher::passPhrase, error));
    // A null result with an empty error means no local server was needed, not that starting
    // failed.
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(Config::Get("server_url"), "https://game.example.org/");
}

} // namespace
} // namespace skewer::testing
