/*
 * Checks the server that the game runs for itself when no server address is configured: when it
 * starts, how the client finds it, when it stops, and which sign-in keys are trusted because of
 * it. The tests work through the process-wide configuration, where stored settings and values set
 * for this process only exist side by side. What one step sets therefore stays until it is
 * cleared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ApiClient.hpp"
#include "app/LocalServer.hpp"
#include "server/ServerOptions.hpp"
#include "backends/sim/SignInKey.hpp"
#include "types/Config.hpp"
#include "protocol/AccountRecords.hpp"
#include "protocol/StringCipher.hpp"
#include "support/IsolatedConfig.hpp"

namespace skewer::testing {
namespace {

class LocalServerTest : public ::testing::Test {
protected:
    LocalServerTest() {
        StringCipher::passPhrase = "Zq3Ks9Mf2Gp2Br6Au4Kx1Uv9Fr8Dt0Rx0Tg8Sz4Yf5Ge9Kz1Nh1Rg0Ho6Qd8J";
        // Values set for the process outlive a test, so they are cleared both before and after
        // each one.
        for (const char* key : {"server_url", "dev_server_url", "trust_sign_in_stand_in"}) Config::ClearForProcess(key);
    }
    ~LocalServerTest() override {
        for (const char* key : {"server_url", "dev_server_url", "trust_sign_in_stand_in"}) Config::ClearForProcess(key);
        std::filesystem::remove_all(dataDir);
    }
    IsolatedConfig config;
    // Built from config, which must therefore be declared above it.
    std::string dataDir = config.dir() + "/data";
};

TEST_F(LocalServerTest, WithoutAServerUrlTheGameServesItselfOnLoopback) {
    Config::Set("server_url", "");
    std::string error;
    std::unique_ptr<LocalServer> local = LocalServer::StartIfNoServerConfigured(dataDir, StringCipher::passPhrase, error);
    ASSERT_TRUE(local) << error;
    EXPECT_EQ(local->BaseUrl().rfind("http://127.0.0.1:", 0), 0u);
    // With the stored empty value gone, the lookup must yield the address that the local server
    // set for this process.
    Config::Clear("server_url");
    EXPECT_EQ(Config::Get("server_url"), local->BaseUrl()) << "the client is pointed at it";
    EXPECT_TRUE(std::filesystem::exists(dataDir + "/server.sqlite"));

    const std::string port = local->BaseUrl().substr(17, local->BaseUrl().size() - 18);
    ApiClient device(std::stoi(port));
    EXPECT_TRUE(device.GetAs<AuthenticationResponse>("/api/ServerStatus/status?gameId=skewerdash&gameSettingsVersion=-1").Succeeded);
    // The device keeps the old port, so the next call shows that nothing answers there any more.
    local.reset();
    EXPECT_FALSE(device.Get("/api/ServerStatus/status?gameId=skewerdash")) << "stopped with the game";
}

TEST_F(LocalServerTest, AConfiguredServerIsUsedAsItIs) {
    Config::Set("server_url", "https://game.example.org/");
    std::string error;
    // Null with an empty error means that no local server was needed; a failed start would leave a
    // reason in error.
    EXPECT_FALSE(LocalServer::StartIfNoServerConfigured(dataDir, StringCipher::passPhrase, error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(Config::Get("server_url"), "https://game.example.org/");
}

// The sign-in stand-ins' tokens are taken only by a server told so, and the game's local server
// tells itself so; a provider with keys of its own keeps them.
TEST_F(LocalServerTest, OnlyTheLocalServerTrustsTheSignInStandIns) {
    const std::string standIn = config.dir() + "/" + SignInKey::JWKS_FILE;
    // Read before any local server has started, so these are the values of a server that was told
    // nothing.
    backend::ProviderTrust installed = backend::ProviderTrustFromConfig();
    EXPECT_NE(installed.google.keysFile, standIn);
    EXPECT_EQ(installed.google.issuers, (std::vector<std::string>{"https://accounts.google.com", "accounts.google.com"}));
    EXPECT_NE(installed.facebook.keysFile, standIn);

    Config::Set("server_url", "");
    std::string error;
    std::unique_ptr<LocalServer> local = LocalServer::StartIfNoServerConfigured(dataDir, StringCipher::passPhrase, error);
    ASSERT_TRUE(local) << error;
    Config::Set("google_keys_file", "/etc/skewer/google.jwks");
    const backend::ProviderTrust trust = backend::ProviderTrustFromConfig();
    EXPECT_EQ(trust.facebook.keysFile, standIn);
    EXPECT_EQ(trust.facebook.issuers, std::vector<std::string>{SignInKey::FACEBOOK_ISSUER});
    EXPECT_EQ(trust.google.keysFile, "/etc/skewer/google.jwks");
    EXPECT_EQ(trust.google.issuers.front(), "https://accounts.google.com");
    Config::Clear("google_keys_file");
    EXPECT_EQ(backend::ProviderTrustFromConfig().google.issuers, std::vector<std::string>{SignInKey::GOOGLE_ISSUER});

    // A setting of the player's own wins over the local server's.
    local.reset();
    // The first local server's value for the process goes first, so that the new one starts with
    // nothing but the stored "0" in place.
    Config::ClearForProcess("trust_sign_in_stand_in");
    Config::Set("trust_sign_in_stand_in", "0");
    local = LocalServer::StartIfNoServerConfigured(dataDir, StringCipher::passPhrase, error);
    ASSERT_TRUE(local) << error;
    EXPECT_NE(backend::ProviderTrustFromConfig().facebook.keysFile, standIn);
}

} // namespace
} // namespace skewer::testing
