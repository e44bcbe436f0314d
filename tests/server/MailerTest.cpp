#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "server/Mailer.hpp"
#include "server/storage/Sql.hpp"
#include "storage/TestSupport.hpp"

namespace skewer::testing {
namespace {

// A mail server is outside the machine, so the test speaks for one: a minimal SMTP responder on
// loopback that keeps every message it is given.
class FakeSmtpServer {
public:
    FakeSmtpServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener_, 8);
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeSmtpServer() {
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int port() const { return port_; }
    std::vector<std::string> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    void Serve() {
        while (!stopping_) {
            const int c = accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            Say(c, "220 fake ESMTP\r\n");
            std::string buffer;
            bool inData = false;
            char chunk[4096];
            for (;;) {
                const ssize_t n = read(c, chunk, sizeof chunk);
                if (n <= 0) break;
                buffer.append(chunk, static_cast<std::size_t>(n));
                if (inData) {
                    const std::size_t end = buffer.find("\r\n.\r\n");
                    if (end == std::string::npos) continue;
                    {
                        std::lock_guard lock(mutex_);
                        messages_.push_back(buffer.substr(0, end));
                    }
                    buffer.erase(0, end + 5);
                    inData = false;
                    Say(c, "250 queued\r\n");
                }
                for (std::size_t eol; !inData && (eol = buffer.find("\r\n")) != std::string::npos;) {
                    const std::string line = buffer.substr(0, eol);
                    buffer.erase(0, eol + 2);
                    if (line.rfind("EHLO", 0) == 0 || line.rfind("HELO", 0) == 0) Say(c, "250 fake\r\n");
                    else if (line.rfind("DATA", 0) == 0) {
                        Say(c, "354 go on\r\n");
                        inData = true;
                    } else if (line.rfind("QUIT", 0) == 0) Say(c, "221 bye\r\n");
                    else Say(c, "250 ok\r\n");
                }
            }
            close(c);
        }
    }
    static void Say(int c, const char* text) { (void)!write(c, text, std::strlen(text)); }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

TEST(MailerTest, TheOutboxGoesOutOnceEachOverSmtp) {
    TempDir dir;
    std::unique_ptr<backend::Database> db = backend::Database::Open(dir.File("server.sqlite"));
    db->WithConnection([](backend::SqlConnection& c) {
        c.Execute("INSERT INTO outbox (to_address, subject, body, created_ms) VALUES (?, ?, ?, 0)",
                  {std::string("ann@example.com"), std::string("Your code\r\nBcc: eve@example.com"), std::string("Your code is 123456.")});
        c.Execute("INSERT INTO outbox (to_address, subject, body, created_ms) VALUES (?, ?, ?, 0)",
                  {std::string("bob@example.com"), std::string("Reset"), std::string("Open the link.")});
    });
    FakeSmtpServer smtp;
    {
        // Two mailers, as two server processes would run them.
        backend::SmtpConfig config{"smtp://127.0.0.1:" + std::to_string(smtp.port()), "game@example.com", "", ""};
        backend::Mailer first(*db, config, [] { return std::int64_t{42}; });
        backend::Mailer second(*db, config, [] { return std::int64_t{42}; });
        first.SendWaiting();
        second.SendWaiting();
        for (int i = 0; i < 200 && smtp.Messages().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::vector<std::string> messages = smtp.Messages();
    ASSERT_EQ(messages.size(), 2u) << "each mail once";
    // The mailers send side by side, so the mails may arrive in either order.
    const bool annFirst = messages[0].find("To: ann@example.com") != std::string::npos;
    const std::string& ann = messages[annFirst ? 0 : 1];
    const std::string& bob = messages[annFirst ? 1 : 0];
    EXPECT_NE(ann.find("To: ann@example.com"), std::string::npos);
    EXPECT_NE(ann.find("Your code is 123456."), std::string::npos);
    EXPECT_EQ(ann.find("\r\nBcc:"), std::string::npos) << "a line break in a header value starts no header";
    EXPECT_NE(bob.find("To: bob@example.com"), std::string::npos);
    EXPECT_NE(bob.find("Open the link."), std::string::npos);
    const std::int64_t unsent = db->WithConnection(
        [](backend::SqlConnection& c) { return c.QueryOne("SELECT COUNT(*) FROM outbox WHERE sent_ms IS NULL")->Int(0); });
    EXPECT_EQ(unsent, 0);
    const std::int64_t bodies = db->WithConnection(
        [](backend::SqlConnection& c) { return c.QueryOne("SELECT COUNT(*) FROM outbox WHERE body <> ''")->Int(0); });
    EXPECT_EQ(bodies, 0) << "a sent mail keeps no code or link";
}

TEST(MailerTest, AMailServerThatIsDownLeavesTheMailWaitingWithTheReason) {
    TempDir dir;
    std::unique_ptr<backend::Database> db = backend::Database::Open(dir.File("server.sqlite"));
    db->WithConnection([](backend::SqlConnection& c) {
        c.Execute("INSERT INTO outbox (to_address, subject, body, created_ms) VALUES ('ann@example.com', 'Hi', 'Body', 0)");
    });
    int port = 0;
    {
        FakeSmtpServer gone;  // a port that nobody listens on once it is closed
        port = gone.port();
    }
    {
        // The mailer's own thread may hold the mail: its try has ended once the mailer is gone.
        backend::Mailer mailer(*db, {"smtp://127.0.0.1:" + std::to_string(port), "game@example.com", "", ""}, [] { return std::int64_t{1}; });
        EXPECT_EQ(mailer.SendWaiting(), 0);
    }
    const backend::SqlRow row = *db->WithConnection(
        [](backend::SqlConnection& c) { return c.QueryOne("SELECT sent_ms, attempts, last_error FROM outbox"); });
    EXPECT_TRUE(row.IsNull(0));
    EXPECT_GE(row.Int(1), 1);
    EXPECT_FALSE(row.Text(2).empty());
}

} // namespace
} // namespace skewer::testing
