/*
 * Puts mails into the outbox table, lets mailers send them over SMTP, and checks both what arrives
 * and what the table says afterwards. The receiving side is a separate Python mail server that
 * stores messages in a folder; a second Python run parses them into JSON, so the format is judged
 * by an independent reader. Mailers also send from a thread of their own, so the tests let them go
 * out of scope before looking at results.
 */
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

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <optional>

#include "server/Mailer.hpp"
#include "server/storage/Sql.hpp"
#include "types/Json.hpp"
#include "storage/TestSupport.hpp"

namespace skewer::testing {
namespace {

// A free loopback port, as the kernel hands one out.
int FreePort() {
    // The port in the zeroed address is 0, which asks the kernel to choose; getsockname then reads
    // the choice back. Nothing reserves the number after the close, so callers use it soon.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    close(s);
    return ntohs(addr.sin_port);
}

// Tests by making a real connection and dropping it at once, so a listening server sees a short
// visit without any data.
bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(s);
    return ok;
}

// Debian's interpreter, which python3-aiosmtpd (tools/setup.sh) installs into.
constexpr const char* PYTHON = "/usr/bin/python3";

// What arrived, read by Python's own mail parser: one JSON line per message.
constexpr const char* READ_MAILDIR = R"(
import email, email.policy, json, pathlib, sys
for f in sorted(pathlib.Path(sys.argv[1], "new").iterdir()):
    m = email.message_from_bytes(f.read_bytes(), policy=email.policy.default)
    print(json.dumps({"headers": [k for k in m.keys()], "date": str(m["Date"] or ""),
        "message_id": str(m["Message-ID"] or ""), "to": str(m["To"] or ""), "subject": str(m["Subject"] or ""),
        "content_type": m.get_content_type(), "charset": m.get_content_charset() or "",
        "transfer_encoding": str(m["Content-Transfer-Encoding"] or ""), "body": m.get_content(),
        "longest_line": max(len(l) for l in f.read_bytes().split(b"\n"))}))
)";

// A real mail server on loopback (aiosmtpd, a Debian package), which keeps what it is given in a
// maildir.
class SmtpServer {
public:
    SmtpServer() : port_(FreePort()) {
        // Both strings are made before the fork, so the child has nothing to do but replace itself
        // or exit.
        const std::string box = dir_.File("box");
        const std::string listen = "127.0.0.1:" + std::to_string(port_);
        pid_ = fork();
        if (pid_ == 0) {
            // -n keeps aiosmtpd from switching to another user, which would need root. The
            // handler's argument is the maildir it writes to.
            execl(PYTHON, PYTHON, "-m", "aiosmtpd", "-n", "-l", listen.c_str(), "-c", "aiosmtpd.handlers.Mailbox", box.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only when execl failed. _exit skips the exit handlers and stream buffers
            // copied from the parent, which would otherwise run or be written twice.
            _exit(127);
        }
        // Waits up to about 10 s (200 tries, 50 ms apart) for the interpreter to start listening.
        // Running out of tries raises nothing here: the test asks ok().
        for (int i = 0; i < 200 && !Accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~SmtpServer() {
        // After a failed fork pid_ is -1, and kill(-1) would signal every process this user may
        // signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waits for the end and reaps the child, so it no longer writes to the maildir when
            // dir_ is destroyed after this body.
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would signal and reap the same child a second time.
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    bool ok() const { return Accepts(port_); }
    int port() const { return port_; }
    std::vector<Json> Messages() const {
        std::vector<Json> messages;
        // Without the folder there is nothing to read, and the result is an empty list.
        if (!std::filesystem::exists(dir_.File("box/new"))) return messages;
        // The shell gets the script in single quotes, so READ_MAILDIR must not contain one.
        const std::string command = std::string(PYTHON) + " -c '" + READ_MAILDIR + "' " + dir_.File("box");
        std::FILE* out = popen(command.c_str(), "r");
        if (!out) return messages;
        // Each message must fit in one buffer. A longer line would be read in pieces that do not
        // parse; such pieces are skipped, and the message is missing from the count.
        char line[65536];
        while (std::fgets(line, sizeof line, out))
            if (std::optional<Json> message = ParseJsonValue(line)) messages.push_back(*message);
        pclose(out);
        return messages;
    }

private:
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

TEST(MailerTest, TheOutboxGoesOutOnceEachOverSmtp) {
    TempDir dir;
    std::unique_ptr<backend::Database> db = backend::Database::Open(dir.File("server.sqlite"));
    // Far longer than the 78 characters checked below, so the line has to be broken for transport
    // and joined again by the reader.
    const std::string longLine(200, 'x');
    db->WithConnection([&](backend::SqlConnection& c) {
        // The subject carries a line break followed by what looks like a header. The body collects
        // what quoted-printable and SMTP must carry over unchanged: accents, a literal '=', an
        // overlong line, a leading dot and a space at the very end.
        c.Execute("INSERT INTO outbox (to_address, subject, body, created_ms) VALUES (?, ?, ?, 0)",
                  {std::string("ann@example.com"), std::string("Your code\r\nBcc: eve@example.com"),
                   std::string("Your code is 123456.\nGrüße, à bientôt = 100% €\n" + longLine + "\n. a dot starts this line ")});
        // Too long for one header line and not plain ASCII, so this subject has to be encoded and
        // folded.
        c.Execute("INSERT INTO outbox (to_address, subject, body, created_ms) VALUES (?, ?, ?, 0)",
                  {std::string("bob@example.com"), std::string("Réinitialiser le mot de passe de votre compte de jeu, s'il vous plaît"),
                   std::string("Open the link.")});
    });
    SmtpServer smtp;
    ASSERT_TRUE(smtp.ok()) << "no mail server on loopback: tools/setup.sh installs python3-aiosmtpd";
    {
        // Two mailers, as two server processes would run them. 1798761600000: 2027-01-01 00:00 UTC.
        backend::SmtpConfig config{"smtp://127.0.0.1:" + std::to_string(smtp.port()), "game@mail.example.org", "", ""};
        // The fixed clock makes the Date header predictable.
        backend::Mailer first(*db, config, [] { return std::int64_t{1798761600000}; });
        backend::Mailer second(*db, config, [] { return std::int64_t{1798761600000}; });
        first.SendWaiting();
        // Both mailers work on the same table, so a mail that was not claimed by just one of them
        // would arrive twice.
        second.SendWaiting();
    }
    // Both mailers are gone by now, so no send of theirs is still under way.
    const std::vector<Json> messages = smtp.Messages();
    ASSERT_EQ(messages.size(), 2u) << "each mail once";
    // The mailers send side by side, so the mails may arrive in either order.
    const bool annFirst = messages[0]["to"] == "ann@example.com";
    const Json& ann = messages[annFirst ? 0 : 1];
    const Json& bob = messages[annFirst ? 1 : 0];
    for (const Json* m : {&ann, &bob}) {
        EXPECT_EQ((*m)["date"], "Fri, 01 Jan 2027 00:00:00 +0000");
        const std::string id = (*m)["message_id"];
        EXPECT_EQ(id.front(), '<');
        // The domain is that of the sender's address in the configuration.
        EXPECT_TRUE(id.ends_with("@mail.example.org>")) << id;
        EXPECT_EQ((*m)["content_type"], "text/plain");
        EXPECT_EQ((*m)["charset"], "utf-8");
        EXPECT_EQ((*m)["transfer_encoding"], "quoted-printable");
        EXPECT_LE((*m)["longest_line"].get<int>(), 78) << "RFC 5322 lines";
    }
    EXPECT_NE(ann["message_id"], bob["message_id"]);
    EXPECT_EQ(ann["to"], "ann@example.com");
    // The text comes back as it was stored, trailing space included, plus one closing line break.
    EXPECT_EQ(ann["body"], "Your code is 123456.\nGrüße, à bientôt = 100% €\n" + longLine + "\n. a dot starts this line \n");
    // CR and LF each became a space, hence the two spaces in the middle.
    EXPECT_EQ(ann["subject"], "Your code  Bcc: eve@example.com");
    for (const std::string header : ann["headers"]) EXPECT_NE(header, "Bcc") << "a line break in a header value starts no header";
    EXPECT_EQ(bob["to"], "bob@example.com");
    EXPECT_EQ(bob["subject"], "Réinitialiser le mot de passe de votre compte de jeu, s'il vous plaît");
    EXPECT_EQ(bob["body"], "Open the link.\n");
    const std::int64_t unsent = db->WithConnection(
        [](backend::SqlConnection& c) { return c.QueryOne("SELECT COUNT(*) FROM outbox WHERE sent_ms IS NULL")->Int(0); });
    EXPECT_EQ(unsent, 0);
    // The rows remain after sending; only their text is emptied.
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
    const int port = FreePort();  // nobody listens on it
    {
        // The mailer's own thread may hold the mail: its try has ended once the mailer is gone.
        backend::Mailer mailer(*db, {"smtp://127.0.0.1:" + std::to_string(port), "game@example.com", "", ""}, [] { return std::int64_t{1}; });
        // Zero whichever thread makes the try, since the connection is refused for both.
        EXPECT_EQ(mailer.SendWaiting(), 0);
    }
    const backend::SqlRow row = *db->WithConnection(
        [](backend::SqlConnection& c) { return c.QueryOne("SELECT sent_ms, attempts, last_error FROM outbox"); });
    // A null time of sending is what marks a mail as still waiting.
    EXPECT_TRUE(row.IsNull(0));
    // The mailer's own thread and the call above may each have tried, so the count can be more
    // than one.
    EXPECT_GE(row.Int(1), 1);
    EXPECT_FALSE(row.Text(2).empty());
}

} // namespace
} // namespace skewer::testing
