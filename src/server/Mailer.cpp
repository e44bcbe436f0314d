/*
 * Takes waiting mails from the outbox table and delivers them to an SMTP server with libcurl. A
 * background thread runs SendWaiting with a pause of five seconds between passes; it claims a row
 * in the database, then Send builds the message with Compose and lets libcurl pull it through
 * ReadUpload. The outcome goes back into the row, which decides whether a later pass tries again.
 * The mutex guards just the stop flag, which the destructor sets before it joins the thread.
 */
#include "server/Mailer.hpp"
#include "server/storage/ServerStore.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>

#include "crypto/Crypto.hpp"
#include "server/Secrets.hpp"
#include "types/Log.hpp"

namespace skewer::backend {

namespace {

// A row is picked while its count is below this: at 4 it gets one more try, at 5 it is no longer
// selected.
constexpr int MAX_ATTEMPTS = 5;

struct Upload {
    std::string text;
    std::size_t at = 0;
};

// Called by libcurl until it returns 0, which ends the mail. With 5000 bytes and a 2048-byte
// buffer it hands over 2048, 2048, 904, then 0.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, upload->text.size() - upload->at);
    std::memcpy(buffer, upload->text.data() + upload->at, n);
    upload->at += n;
    return n;
}

// Header values come from the database; a line break in one would start a header of its own.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// The time of the mail as its Date header writes it (RFC 5322), in UTC and English whatever the
// locale.
std::string MailDate(std::int64_t ms) {
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The milliseconds are cut off: 0 and 999 both give Thu, 01 Jan 1970 00:00:00 +0000. tm_wday
    // and tm_mon count from 0, as the tables do; tm_year counts from 1900.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm t{};
    gmtime_r(&seconds, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", DAYS[t.tm_wday], t.tm_mday, MONTHS[t.tm_mon],
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// A subject beyond ASCII as RFC 2047 encoded words of 60 characters (36 bytes) at most, split
// between whole UTF-8 characters.
std::string EncodedSubject(const std::string& subject) {
    if (IsAscii(subject)) return subject;
    std::string out;
    std::size_t at = 0;
    while (at < subject.size()) {
        // Thirty-six bytes make 48 base64 characters without padding, and the 12 of the wrapper
        // bring the word to 60. If byte 36 is the second half of a character that starts at 35,
        // end steps back to 35 and that character opens the next word.
        std::size_t end = std::min(subject.size(), at + 36);
        while (end < subject.size() && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80) --end;
        const std::string_view piece(subject.data() + at, end - at);
        // The line break and space fold the header; mail readers drop them between two encoded
        // words, so the pieces join without a gap.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" +
               Crypto::Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size())) + "?=";
        at = end;
    }
    return out;
}

// The body in quoted-printable (RFC 2045): readable where it is ASCII, any UTF-8 carried safely,
// lines of at most 76 characters, CRLF line ends.
std::string QuotedPrintable(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t column = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            const bool lastOfLine = i + 1 == line.size();
            // A space or tab at the end of a line is escaped, as mail transport may strip it: "a=b
            // " becomes a=3Db=20.
            const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lastOfLine);
            const std::string token = literal ? std::string(1, static_cast<char>(c))
                                              : std::string{'=', HEX[c >> 4], HEX[c & 0xF]};
            // A soft line break keeps every line at 76 characters with its '='.
            if (column + token.size() > 75) {
                // With 73 characters on the line an escape of three would make 76, so the line
                // closes here at 74 with its = and the escape moves on whole.
                out += "=\r\n";
                column = 0;
            }
            out += token;
            column += token.size();
        }
        if (lineEnd == text.size()) break;
        out += "\r\n";
        lineStart = lineEnd + 1;
    }
    return out;
}

// The domain of the sender's address, for the Message-ID.
std::string SenderDomain(const std::string& from) {
    const std::size_t at = from.rfind('@');
    std::string domain = at == std::string::npos ? std::string("localhost") : from.substr(at + 1);
    while (!domain.empty() && (domain.back() == '>' || domain.back() == ' ')) domain.pop_back();
    return domain.empty() ? "localhost" : domain;
}

} // namespace

std::string Mailer::Compose(const std::string& from, const std::string& to, const std::string& subject,
                            const std::string& body, std::int64_t nowMs) {
    // OneLine runs before EncodedSubject, because the other way round it would turn the folds
    // between encoded words into spaces. Each try composes the mail anew, so Date is the time of
    // that try.
    return "Date: " + MailDate(nowMs) + "\r\nFrom: " + OneLine(from) + "\r\nTo: " + OneLine(to) +
           "\r\nSubject: " + EncodedSubject(OneLine(subject)) + "\r\nMessage-ID: <" + Secrets::RandomHex(16) + "@" +
           OneLine(SenderDomain(from)) +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
           QuotedPrintable(body) + "\r\n";
}

Mailer::Mailer(Database& db, SmtpConfig config, std::function<std::int64_t()> nowMs)
    : db_(db), config_(std::move(config)), nowMs_(std::move(nowMs)) {
    if (!config_.configured()) return;
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // The lock is let go while mails are sent, so the destructor can set stopping_
            // meanwhile; it is held again before the wait reads the flag.
            lock.unlock();
            try {
                SendWaiting();
            } catch (const std::exception& e) {
                Log::Error(std::string("the outbox could not be read: ") + e.what());
            }
            lock.lock();
            wake_.wait_for(lock, std::chrono::seconds(5), [&] { return stopping_; });
        }
    });
}

Mailer::~Mailer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for a running SendWaiting to finish its batch, as that does not look at stopping_; the
    // members it uses must outlive the thread.
    if (thread_.joinable()) thread_.join();
}

int Mailer::SendWaiting() {
    if (!config_.configured()) return 0;
    const SqlRows waiting = db_.WithConnection([&](SqlConnection& c) {
        ServerStore::DropExpiredMail(c, nowMs_());
        return c.Query("SELECT id, to_address, subject, body FROM outbox WHERE sent_ms IS NULL AND attempts < ? "
                       "ORDER BY id LIMIT 20",
                       {std::int64_t{MAX_ATTEMPTS}});
    });
    int sent = 0;
    for (const SqlRow& row : waiting) {
        const std::int64_t id = row.Int(0);
        // The lease: one sender has the mail for a minute, and a mail whose sender died is
        // taken again after that.
        const std::int64_t now = nowMs_();
        // The update is the claim: only a sender that gets the id back goes on. Claimed at
        // 1000000, a row whose sender never reports back is refused up to 1060000 and free from
        // 1060001. The try is counted here, before sending, so one cut short by a crash counts
        // too.
        const bool mine = db_.Transaction([&](SqlConnection& c) {
            return c.QueryOne("UPDATE outbox SET attempts = attempts + 1, claimed_until_ms = ? WHERE id = ? AND sent_ms IS NULL "
                              "AND (claimed_until_ms IS NULL OR claimed_until_ms < ?) RETURNING id",
                              {now + 60'000, id, now})
                .has_value();
        });
        if (!mine) continue;
        std::string error;
        const bool ok = Send(row.Text(1), row.Text(2), row.Text(3), error);
        // A failure clears the lease, so the next pass may take the mail at once if tries are
        // left; a success sets sent_ms, which takes it out of the query.
        db_.WithConnection([&](SqlConnection& c) {
            // What was sent (a code, a link) is the player's now; the row keeps only that it went.
            if (ok) c.Execute("UPDATE outbox SET sent_ms = ?, last_error = NULL, body = '' WHERE id = ?", {nowMs_(), id});
            else c.Execute("UPDATE outbox SET last_error = ?, claimed_until_ms = NULL WHERE id = ?", {error, id});
        });
        if (ok) ++sent;
        // The log names the mail, never its content (codes and links are secrets).
        else Log::Error("mail " + std::to_string(id) + " was not sent: " + error);
    }
    return sent;
}

bool Mailer::Send(const std::string& to, const std::string& subject, const std::string& body, std::string& error) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "libcurl failed";
        return false;
    }
    Upload upload;
    upload.text = Compose(config_.from, to, subject, body, nowMs_());
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + OneLine(to) + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_URL, config_.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + OneLine(config_.from) + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Thirty seconds stays inside the one-minute lease, so a slow server fails this try before
    // another sender may claim the mail.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!config_.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, config_.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, config_.password.c_str());
        // A login travels only over TLS: smtps://, or STARTTLS required on smtp://.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    const CURLcode rc = curl_easy_perform(curl);
    // libcurl does not copy the recipient list, so it is freed only after the transfer.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        error = curl_easy_strerror(rc);
        return false;
    }
    return true;
}

} // namespace skewer::backend
