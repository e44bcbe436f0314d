#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "server/storage/Sql.hpp"

namespace skewer::backend {

// Where the outbox goes: an SMTP server (smtp:// or smtps://), the sender, and a login when it
// wants one. Empty url: mails stay in the outbox.
struct SmtpConfig {
    std::string url;
    std::string from;
    std::string user;
    std::string password;
    bool configured() const { return !url.empty() && !from.empty(); }
};

// Sends the outbox over SMTP (libcurl) on its own thread: every unsent mail, oldest first, up to
// five tries each. Several processes may run one: a mail is claimed by one update before it is
// sent, so it goes out once.
class Mailer {
public:
    Mailer(Database& db, SmtpConfig config, std::function<std::int64_t()> nowMs);
    ~Mailer();
    Mailer(const Mailer&) = delete;
    Mailer& operator=(const Mailer&) = delete;

    // Sends what is waiting now; the number sent. The thread calls it every few seconds.
    int SendWaiting();

    // The message as it goes out: Date (the server's clock), Message-ID at the sender's domain,
    // a subject beyond ASCII as encoded words, and the body as UTF-8 plain text in
    // quoted-printable.
    static std::string Compose(const std::string& from, const std::string& to, const std::string& subject,
                               const std::string& body, std::int64_t nowMs);

private:
    bool Send(const std::string& to, const std::string& subject, const std::string& body, std::string& error);

    Database& db_;
    SmtpConfig config_;
    std::function<std::int64_t()> nowMs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace skewer::backend
