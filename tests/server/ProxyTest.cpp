#include "ServerTestBase.hpp"
#include "server/transport/GameServer.hpp"

namespace skewer::testing {
namespace {

// Behind a balancer every call comes from the balancer; the sign-in limits count the address it
// forwards, and only when it is a trusted one.
TEST(ProxyTest, TheSignInLimitCountsTheForwardedAddressOfATrustedBalancer) {
    StringCipher::passPhrase = TEST_PASS_PHRASE;
    IsolatedConfig config;
    const auto run = [&](std::vector<std::string> proxies) {
        backend::ServerConfig c;
        c.database = config.dir() + "/proxy" + std::to_string(proxies.size()) + ".sqlite";
        c.passPhrase = TEST_PASS_PHRASE;
        c.service.passwordCost = backend::PasswordCost{1, 1024, 1};
        c.trustedProxies = std::move(proxies);
        backend::GameServer server(std::move(c));
        server.Start();
        httplib::Client http("127.0.0.1", server.port());
        EmailLoginData login;
        login.email = "nobody@example.com";
        login.password = Crypto::Base64Encode(AsBytes(std::string("some password")));
        int limited = 0;
        for (int i = 0; i < 40; ++i) {
            // A client that forges its own header cannot get past the balancer's last entry.
            const httplib::Headers h{{"X-Forwarded-For", "10.9.9.9, 192.0.2." + std::to_string(i)}};
            auto res = http.Post("/api/auth/loginEmail", h, BaseHTTPService::MakeEnvelope(ToJson(login), true), "application/json");
            const std::optional<std::string> reply = res ? BaseHTTPService::decryptData(res->body) : std::nullopt;
            if (reply && ParseJson<AuthenticationResponse>(*reply)->ErrorMessage == "TOO_MANY_ATTEMPTS") ++limited;
        }
        return limited;
    };
    EXPECT_EQ(run({"127.0.0.1"}), 0) << "forty players behind the balancer";
    EXPECT_EQ(run({}), 10) << "an untrusted header changes nothing: one address, thirty a minute";
    StringCipher::passPhrase.clear();
}

} // namespace
} // namespace skewer::testing
