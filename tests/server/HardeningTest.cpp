/*
 * Starts real servers inside the test process, each on an SQLite file in a scratch folder, and
 * talks to them over loopback. Whole requests go through HTTP clients; half-finished ones go
 * through raw sockets, whose receive timeout keeps a server that never hangs up from blocking the
 * run. The tests check cookie flags under TLS, request deadlines, free workers, the two status
 * routes, what reaches the log and the modes of the database files. The order is the same
 * throughout: build the configuration, change what the test needs, construct the server, start it,
 * and then ask for its port.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "ServerTestBase.hpp"
#include "server/transport/GameServer.hpp"
#include "support/LogCapture.hpp"

namespace skewer::testing {
namespace {

class HardeningTest : public ::testing::Test {
protected:
    // The pass phrase is static and so shared by the whole process: the destructor clears it so
    // that the next test does not inherit it.
    HardeningTest() { StringCipher::passPhrase = TEST_PASS_PHRASE; }
    ~HardeningTest() override { StringCipher::passPhrase.clear(); }
    // Returned by value, so a test can change its own copy before moving it into a server. No port
    // is set here; tests ask the started server for it.
    backend::ServerConfig Config() {
        backend::ServerConfig c;
        c.database = config.dir() + "/server.sqlite";
        c.passPhrase = TEST_PASS_PHRASE;
        c.service.passwordCost = backend::PasswordCost{1, 1024, 1};
        return c;
    }
    // Holds the database, keys and certificates. As a fixture member it outlives the servers,
    // which are locals of the test bodies.
    IsolatedConfig config;
};

TEST_F(HardeningTest, OverTlsTheSessionCookieIsSecure) {
    const std::string key = config.dir() + "/key.pem", cert = config.dir() + "/cert.pem";
    // Needs the openssl command line tool. -nodes leaves the key unencrypted, so nothing prompts
    // for a pass phrase when it is loaded; a missing tool shows up as a non-zero exit status in
    // the assertion below.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                             " -days 1 -subj /CN=127.0.0.1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    backend::ServerConfig c = Config();
    c.tlsCert = cert;
    c.tlsKey = key;
    backend::GameServer server(std::move(c));
    server.Start();
    // Searching backwards from position 0 can only match at the start, so this is a prefix check:
    // 0 on a match, npos otherwise.
    EXPECT_EQ(server.BaseUrl().rfind("https://", 0), 0u);
    httplib::SSLClient tls("127.0.0.1", server.port());
    // The certificate is self-signed, so no known authority vouches for it and verification would
    // end the handshake.
    tls.enable_server_certificate_verification(false);
    EmailLoginData login;
    login.email = "ann@example.com";
    login.password = Crypto::Base64Encode(AsBytes(std::string(PASSWORD)));
    login.gameId = "skewerdash";
    auto res = tls.Post("/api/auth/createAccountWithEmail", BaseHTTPService::MakeEnvelope(ToJson(login), true), "application/json");
    ASSERT_TRUE(res);
    EXPECT_TRUE(ParseJson<AuthenticationResponse>(*BaseHTTPService::decryptData(res->body))->Succeeded);
    // The separator is part of the search, so the word must stand as an attribute and not inside
    // the cookie's value.
    EXPECT_NE(res->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
    httplib::Client plain("127.0.0.1", server.port());
    // A false result means no HTTP response came back at all; an error status would still count as
    // a response.
    EXPECT_FALSE(plain.Get("/health")) << "no plain http beside TLS";
}

// Gives a connected blocking socket that the caller must close, or -1 when the connection is
// refused.
int Connect(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(s);
        return -1;
    }
    // After 5 s of silence read() returns -1, which callers can tell from the 0 of an orderly
    // close.
    timeval wait{5, 0};  // the bound of this test, not the server's
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return s;
}

// Reads until the server closes; what it sent.
std::string ReadToEnd(int s, ssize_t& last) {
    // The result of the final read goes out through last: 0 when the peer closed, -1 on a timeout
    // or a reset. Both end the loop, so callers must look at it.
    char buffer[512];
    std::string got;
    while ((last = read(s, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(last));
    return got;
}

TEST_F(HardeningTest, AClientThatStallsIsDropped) {
    backend::ServerConfig c = Config();
    c.requestDeadline = std::chrono::seconds(1);
    backend::GameServer server(std::move(c));
    server.Start();
    const int s = Connect(server.port());
    ASSERT_GE(s, 0);
    // The header promises 100 bytes of body and only four follow, so the server is left waiting
    // for 96 that never come.
    const char partial[] = "POST /api/user/RegisterPoints HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"da";
    // One less than sizeof, to leave out the terminating zero of the literal.
    ASSERT_GT(write(s, partial, sizeof partial - 1), 0);
    const auto before = std::chrono::steady_clock::now();
    ssize_t last = 0;
    const std::string got = ReadToEnd(s, last);
    EXPECT_EQ(last, 0) << "the server closed the connection rather than waiting on";
    EXPECT_EQ(got.find("200 OK"), std::string::npos) << got;
    // The 1 s deadline must have ended the wait, well before the socket's own 5 s timeout could.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    close(s);
}

// A header line now and then keeps a connection busy but never idle: the deadline is for the
// whole request, not for each read.
TEST_F(HardeningTest, ARequestThatTricklesInIsDroppedAtItsDeadline) {
    backend::ServerConfig c = Config();
    c.requestDeadline = std::chrono::seconds(1);
    backend::GameServer server(std::move(c));
    server.Start();
    const int s = Connect(server.port());
    ASSERT_GE(s, 0);
    // The request line is complete, but the blank line that would end the headers is never sent,
    // so the request stays unfinished.
    ASSERT_GT(write(s, "GET /health HTTP/1.1\r\n", 22), 0);
    bool closed = false;
    for (int i = 0; i < 12 && !closed; ++i) {  // 3 s of lines at most
        // A line every 250 ms stays far inside the 1 s deadline, so a limit that started afresh
        // with each read would never run out here.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would kill the test process. The first send after the close may still succeed; the
        // peer's reset makes a later one fail.
        closed = send(s, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL) < 0;
    }
    ssize_t last = 0;
    // A failed send already proves the close, so nothing is read and last keeps its 0. Otherwise
    // the final read has to show it.
    const std::string got = closed ? std::string() : ReadToEnd(s, last);
    EXPECT_TRUE(closed || last == 0) << "the connection was closed within the test's 3 s";
    EXPECT_EQ(got.find("200 OK"), std::string::npos) << got;
    close(s);
}

// Linux lists one entry here per thread of the process. The server runs in this process, so its
// threads are counted along with the test's own.
int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Idle and slow connections hold no worker: with many times the workers in them, a fresh call
// is answered at once, and no thread is added for them.
TEST_F(HardeningTest, IdleAndSlowConnectionsLeaveTheWorkersFree) {
    backend::ServerConfig c = Config();
    c.workers = 2;
    backend::GameServer server(std::move(c));
    server.Start();
    {
        // One answered request comes before the count, so threads started by first use belong to
        // the baseline. The client is gone again when the scope ends.
        httplib::Client first("127.0.0.1", server.port());
        ASSERT_TRUE(first.Get("/health"));
    }
    const int threads = ThreadCount();
    std::vector<int> held;
    // Twenty connections against two workers: if a connection held a worker, the first two would
    // already block the call below.
    for (int i = 0; i < 20; ++i) {
        const int s = Connect(server.port());
        ASSERT_GE(s, 0);
        // Half send the start of a request and stop; half send nothing.
        if (i % 2 == 0) {
            ASSERT_GT(write(s, "POST /api/user/RegisterPoints HTTP/1.1\r\nHost: x\r\n", 50), 0);
        }
        held.push_back(s);
    }
    httplib::Client http("127.0.0.1", server.port());
    http.set_connection_timeout(2, 0);
    http.set_read_timeout(2, 0);  // far below the server's 10 s deadline for the held ones
    auto res = http.Get("/health");
    ASSERT_TRUE(res) << "answered while the held connections wait";
    EXPECT_EQ(res->body, "ok\n");
    EXPECT_EQ(ThreadCount(), threads) << "connections wait for the fixed threads";
    // Closed only after the checks, since the connections must still be open while the fresh call
    // is answered.
    for (int s : held) close(s);
}

TEST_F(HardeningTest, HealthSaysTheProcessLivesAndReadySaysTheDatabaseAnswers) {
    backend::GameServer server(Config());
    server.Start();
    httplib::Client http("127.0.0.1", server.port());
    auto health = http.Get("/health");
    auto ready = http.Get("/ready");
    // A result without a response is empty, so both are checked before either is dereferenced.
    ASSERT_TRUE(health && ready);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(ready->status, 200);
    EXPECT_EQ(ready->body, "ready\n");
}

TEST_F(HardeningTest, NoPasswordCodeTokenOrCookieReachesTheLog) {
    LogCapture log;
    backend::ServerConfig c = Config();
    c.accessLog = true;
    // This key file is never created, so the Google sign-in below runs into a provider whose keys
    // cannot be read.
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
    // The answer is ignored: the call is here for what a failed sign-in might write to the log.
    ann.PostRecord<AuthenticationResponse>("/api/auth/loginEmail", wrong);
    EmailData mail;
    mail.email = "ann@example.com";
    ASSERT_TRUE(ann.PostRecord<AuthenticationResponse>("/api/auth/requestEmailVerification", mail).Succeeded);
    ASSERT_TRUE(ann.PostRecord<AuthenticationResponse>("/api/auth/requestPasswordReset", mail).Succeeded);
    // The token travels in the query string, where a log of full request targets would show it.
    ann.GetAs<AuthenticationResponse>("/api/auth/login?provider=google&token=eyJhbGciOiJSUzI1NiJ9.secret-token-part.sig");
    // Takes the code from the waiting mail: "code is " has 8 characters, and the 6 after it are
    // the code.
    const std::string code = server.database().WithConnection([](backend::SqlConnection& sql) {
        const std::string body = sql.QueryOne("SELECT body FROM outbox WHERE subject LIKE '%verification%'")->Text(0);
        return body.substr(body.find("code is ") + 8, 6);
    });
    // Only the part after the first '=' is searched for, since the cookie's name is no secret.
    const std::string cookie = ann.cookie().substr(ann.cookie().find('=') + 1);
    const std::vector<std::string> infos = log.Infos(), errors = log.Errors();
    // With no lines at all, the search below would pass without having checked anything.
    ASSERT_FALSE(infos.empty()) << "the access log wrote lines";
    // Both log levels are searched for every secret. The password is looked for as typed and in
    // the Base64 form in which it is sent, since either would give it away.
    for (const std::vector<std::string>* lines : {&infos, &errors})
        for (const std::string& line : *lines)
            for (const std::string& secret : {std::string(PASSWORD), std::string("the wrong password"), *login.password, code,
                                              std::string("secret-token-part"), cookie, std::string(TEST_PASS_PHRASE)})
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// Keeps the permission bits only. A file that cannot be examined gives 0, which matches neither
// 0700 nor 0600, so a missing file fails the checks.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST_F(HardeningTest, TheDatabaseAndItsFolderAreTheServersAlone) {
    // A fresh folder as create_directories leaves it, under the usual umask.
    const std::string fresh = config.dir() + "/fresh";
    std::filesystem::create_directory(fresh);
    // chmod sets the mode exactly, while the mode of a newly made folder depends on the umask of
    // whoever runs the test.
    chmod(fresh.c_str(), 0755);
    // A folder of an older server whose files were left readable.
    const std::string old = config.dir() + "/old";
    std::filesystem::create_directory(old);
    chmod(old.c_str(), 0755);
    {
        // Constructed but not started: this is enough to have a server set up its database there,
        // and it is gone before the modes are changed.
        backend::ServerConfig c = Config();
        c.database = old + "/server.sqlite";
        backend::GameServer first(std::move(c));
    }
    for (const char* f : {"/server.sqlite", "/server.sqlite-wal", "/server.sqlite-shm"}) {
        // SQLite removes the -wal and -shm files when the last connection closes cleanly, so
        // O_CREAT brings them back. Without O_TRUNC an existing database keeps its content.
        close(open((old + f).c_str(), O_WRONLY | O_CREAT, 0644));
        // The umask may have narrowed a file just created, and an existing one kept its old mode,
        // so 0644 is set outright.
        chmod((old + f).c_str(), 0644);
    }
    LogCapture log;
    for (const std::string& dir : {fresh, old}) {
        backend::ServerConfig c = Config();
        c.database = dir + "/server.sqlite";
        backend::GameServer server(std::move(c));
        server.Start();
        ApiClient ann(server.port());
        EmailLoginData login;
        login.email = "ann@example.com";
        login.password = Crypto::Base64Encode(AsBytes(std::string(PASSWORD)));
        login.gameId = "skewerdash";
        // Writing an account puts the -wal and -shm files to use. Their modes are read while the
        // server still runs, because a clean close could remove them.
        ann.PostRecord<AuthenticationResponse>("/api/auth/createAccountWithEmail", login);
        EXPECT_EQ(ModeOf(dir), 0700u) << dir;
        for (const char* f : {"/server.sqlite", "/server.sqlite-wal", "/server.sqlite-shm"})
            EXPECT_EQ(ModeOf(dir + f), 0600u) << dir + f;
    }
    EXPECT_TRUE(log.HasInfo(old + "/server.sqlite-wal was readable by others (0644): narrowed to 0600"));
}

} // namespace
} // namespace skewer::testing
