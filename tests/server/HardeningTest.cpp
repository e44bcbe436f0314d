#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "ServerTestBase.hpp"
#include "server/transport/GameServer.hpp"
#include "support/LogCapture.hpp"

namespace skewer::testing {
namespace {

class HardeningTest : public ::testing::Test {
protected:
    HardeningTest() { StringCipher::passPhrase = TEST_PASS_PHRASE; }
    ~HardeningTest() override { StringCipher::passPhrase.clear(); }
    backend::ServerConfig Config() {
        backend::ServerConfig c;
        c.database = config.dir() + "/server.sqlite";
        c.passPhrase = TEST_PASS_PHRASE;
        c.service.passwordCost = backend::PasswordCost{1, 1024, 1};
        return c;
    }
    IsolatedConfig config;
};

TEST_F(HardeningTest, OverTlsTheSessionCookieIsSecure) {
    const std::string key = config.dir() + "/key.pem", cert = config.dir() + "/cert.pem";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                             " -days 1 -subj /CN=127.0.0.1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    backend::ServerConfig c = Config();
    c.tlsCert = cert;
    c.tlsKey = key;
    backend::GameServer server(std::move(c));
    server.Start();
    EXPECT_EQ(server.BaseUrl().rfind("https://", 0), 0u);
    httplib::SSLClient tls("127.0.0.1", server.port());
    tls.enable_server_certificate_verification(false);
    EmailLoginData login;
    login.email = "ann@example.com";
    login.password = Crypto::Base64Encode(AsBytes(std::string(PASSWORD)));
    login.gameId = "skewerdash";
    auto res = tls.Post("/api/auth/createAccountWithEmail", BaseHTTPService::MakeEnvelope(ToJson(login), true), "application/json");
    ASSERT_TRUE(res);
    EXPECT_TRUE(ParseJson<AuthenticationResponse>(*BaseHTTPService::decryptData(res->body))->Succeeded);
    EXPECT_NE(res->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
    httplib::Client plain("127.0.0.1", server.port());
    EXPECT_FALSE(plain.Get("/health")) << "no plain http beside TLS";
}

TEST_F(HardeningTest, AClientThatStallsIsDropped) {
    backend::ServerConfig c = Config();
    c.readTimeoutSeconds = 1;
    c.keepAliveSeconds = 1;
    backend::GameServer server(std::move(c));
    server.Start();
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const char partial[] = "POST /api/user/RegisterPoints HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"da";
    ASSERT_GT(write(s, partial, sizeof partial - 1), 0);
    timeval wait{5, 0};  // the bound of this test, not the server's
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[512];
    const auto before = std::chrono::steady_clock::now();
    ssize_t n = 0;
    std::string got;
    while ((n = read(s, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0) << "the server closed the connection rather than waiting on";
    EXPECT_EQ(got.find("200 OK"), std::string::npos) << got;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    close(s);
}

int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST_F(HardeningTest, ManyIdleConnectionsTakeNoMoreThreadsAndTheServerRecovers) {
    backend::ServerConfig c = Config();
    c.workers = 2;
    c.maxQueued = 2;
    c.readTimeoutSeconds = 1;
    c.keepAliveSeconds = 1;
    backend::GameServer server(std::move(c));
    server.Start();
    // The workers start with the listener's loop, after Start returns: a first answer shows they run.
    {
        httplib::Client first("127.0.0.1", server.port());
        first.set_read_timeout(60, 0);
        ASSERT_TRUE(first.Get("/health"));
    }
    const int threads = ThreadCount();
    std::vector<int> idle;
    // More than the workers and the queue together; each holds a worker until it times out.
    for (int i = 0; i < 8; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(server.port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);  // the kernel's backlog takes them
        idle.push_back(s);
    }
    EXPECT_EQ(ThreadCount(), threads) << "connections wait for the fixed workers";
    httplib::Client http("127.0.0.1", server.port());
    http.set_read_timeout(60, 0);
    auto res = http.Get("/health");
    ASSERT_TRUE(res) << "served once the idle connections timed out";
    EXPECT_EQ(res->body, "ok\n");
    for (int s : idle) close(s);
}

TEST_F(HardeningTest, NoPasswordCodeTokenOrCookieReachesTheLog) {
    LogCapture log;
    backend::ServerConfig c = Config();
    c.accessLog = true;
    c.service.providers.google = {config.dir() + "/missing.pem", "aud", {"https://accounts.google.com"}};
    backend::GameServer server(std::move(c));
    server.Start();
    ApiClient ann(server.port());
    EmailLoginData login;
    login.email = "ann@example.com";
    login.password = Crypto::Base64Encode(AsBytes(std::string(PASSWORD)));
    login.gameId = "skewerdash";
    ASSERT_TRUE(ann.PostRecord<AuthenticationResponse>("/api/auth/createAccountWithEmail", login).Succeeded);
    EmailLoginData wrong = login;
    wrong.password = Crypto::Base64Encode(AsBytes(std::string("the wrong password")));
    ann.PostRecord<AuthenticationResponse>("/api/auth/loginEmail", wrong);
    EmailData mail;
    mail.email = "ann@example.com";
    ASSERT_TRUE(ann.PostRecord<AuthenticationResponse>("/api/auth/requestEmailVerification", mail).Succeeded);
    ASSERT_TRUE(ann.PostRecord<AuthenticationResponse>("/api/auth/requestPasswordReset", mail).Succeeded);
    ann.GetAs<AuthenticationResponse>("/api/auth/login?provider=google&token=eyJhbGciOiJSUzI1NiJ9.secret-token-part.sig");
    const std::string code = server.database().WithConnection([](backend::SqlConnection& sql) {
        const std::string body = sql.QueryOne("SELECT body FROM outbox WHERE subject LIKE '%verification%'")->Text(0);
        return body.substr(body.find("code is ") + 8, 6);
    });
    const std::string cookie = ann.cookie().substr(ann.cookie().find('=') + 1);
    const std::vector<std::string> infos = log.Infos(), errors = log.Errors();
    ASSERT_FALSE(infos.empty()) << "the access log wrote lines";
    for (const std::vector<std::string>* lines : {&infos, &errors})
        for (const std::string& line : *lines)
            for (const std::string& secret : {std::string(PASSWORD), std::string("the wrong password"), *login.password, code,
                                              std::string("secret-token-part"), cookie, std::string(TEST_PASS_PHRASE)})
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

} // namespace
} // namespace skewer::testing
