/*
 * Runs an HTTP or HTTPS server that lets signed-in staff work on cash-outs, players, settings and
 * the game catalogue through server-rendered pages. A request to a console page passes a wrapper
 * that checks session, pending password change, form token and role, and then reaches a handler
 * that asks Operations for data or a change. Handlers build HTML by hand, so text from outside
 * goes through Escape. Changes end in a thrown Redirect whose query carries the outcome to the
 * next page. A second thread samples points outstanding; Stop ends both threads and has to run
 * before the object goes away.
 */
#include "server/console/ConsoleServer.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "server/SignInLimits.hpp"
#include "server/console/ConsoleAssets.hpp"
#include "server/console/Operations.hpp"
#include "types/Decimal.hpp"
#include "types/Log.hpp"

namespace skewer::backend {

namespace {

// Holds the token of the sign-in form, which needs one before any session exists. LoginPage sets
// it and Login compares it with the form's csrf field.
constexpr const char* LOGIN_COOKIE = "skewer_console_login";

// Makes text fit for HTML content and for quoted attributes: <b> becomes &lt;b&gt;. Both quote
// characters are replaced, so a value cannot end the attribute it is written into. Call it once
// per value, since a second pass would turn &lt; into &amp;lt;.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Shows a JSON value in a page: null becomes nothing, a string appears without its JSON quotes,
// and numbers, objects and the rest are dumped as JSON. The result is not escaped, so wrap it in
// Escape wherever the value can hold free text.
std::string Text(const Json& v) {
    if (v.is_null()) return "";
    if (v.is_string()) return v.get<std::string>();
    return DumpJson(v);
}

// A count of points as the game shows it: grouped by thousands.
std::string Count(const Json& v) { return v.is_number_integer() ? FormatCount(v.get<std::int64_t>()) : Text(v); }

// Login compares the result with the email_lower column, so the stored value has to be lowered the
// same way. The cast to unsigned char is needed because std::tolower is undefined for negative
// values, which bytes of UTF-8 text can be where char is signed.
std::string Lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Formats milliseconds since 1970 to the minute; 90,061,000 gives 1970-01-02 01:01 UTC. Zero or
// less gives an empty text, which callers use for a moment that is not set. gmtime_r fills a local
// tm, so requests on different worker threads do not share a buffer.
std::string UtcTime(std::int64_t ms) {
    if (ms <= 0) return "";
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
    return text;
}

// Turns a duration in milliseconds into a rough age, dropping what is left over: 5,400,000 ms is
// 90 minutes and reads 1 h 30 min. Hours run up to 47 h 59 min; from 2880 minutes it counts whole
// days, starting at 2. A negative duration, as from clocks that disagree, counts as 0 min.
std::string Age(std::int64_t ms) {
    const std::int64_t minutes = std::max<std::int64_t>(0, ms / 60'000);
    if (minutes < 60) return std::to_string(minutes) + " min";
    if (minutes < 48 * 60) return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
    return std::to_string(minutes / 1440) + " days";
}

// Finds one cookie in a Cookie header such as a=1; b=2. It compares at the start of each pair,
// after skipping blanks and semicolons, so looking for b does not match inside the name ab. The
// first match wins, and a missing cookie gives an empty string, the same as an empty value.
std::string CookieValue(const std::string& header, const std::string& name) {
    const std::string key = name + "=";
    std::size_t at = 0;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
        // The last pair has no semicolon after it; find then returns npos, and min cuts that down
        // to the header's length.
        const std::size_t end = std::min(header.find(';', at), header.size());
        if (header.compare(at, key.size(), key) == 0) return header.substr(at + key.size(), end - at - key.size());
        at = end;
    }
    return {};
}

// Percent-encodes text for a query value or a path segment, byte by byte: a blank becomes %20, and
// a two-byte UTF-8 letter becomes two escapes. Redirect targets carry messages with user input, so
// characters such as & or a line break must not reach the Location header raw.
std::string UrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Reading the bytes as unsigned keeps c >> 4 within 0 to 15 and meets what std::isalnum
    // requires.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Checks text before it is given to std::stoll. The limit of 18 characters keeps the largest
// value, eighteen nines, inside 64 bits, so the conversion cannot overflow. With allowMinus one
// leading + or - is accepted, but a sign alone is refused, and so is empty text.
bool IsWholeNumber(const std::string& text, bool allowMinus) {
    std::size_t i = allowMinus && !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() <= i || text.size() > 18) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The signed-in operator as read from the database for one request. csrf is the token that the
// session's forms must send back, and mustChange confines the operator to the password page.
struct Session {
    std::int64_t operatorId = 0;
    std::string email, role, csrf;
    bool mustChange = false;
    // An exact match on one role name: an operator with another role can look at the pages but not
    // change anything.
    bool canChange() const { return role == "operator"; }
};

// Thrown by a handler to answer with a redirect.
struct Redirect {
    // Goes into the Location header as it stands, so whoever throws encodes the variable parts
    // first. Only Guard turns a Redirect into a response. It is not a std::exception, and thrown
    // from a route without Guard it would end as a 500 page.
    std::string location;
};

} // namespace

// The state behind ConsoleServer, shared by the handlers, which run at the same time on several
// worker threads. The database and the metrics are held by reference and must outlive it. Member
// order matters: config comes before the members built from its clock, and rateLimits before
// signIns, which uses it.
struct ConsoleServer::Impl {
    Database& db;
    Metrics& metrics;
    ConsoleConfig config;
    Operations ops;
    RateLimits rateLimits;
    SignInLimits signIns;
    std::unique_ptr<httplib::Server> server;
    // Guards stopping and belongs to stopSampling. The sampler thread waits on the pair, and Stop
    // sets the flag under the same mutex.
    std::mutex stopMutex;
    std::condition_variable stopSampling;
    // Set by Stop and not cleared again, so a ConsoleServer is good for one Start: a sampler
    // started later would take one sample and end.
    bool stopping = false;

    // Reads the clock from the member config, not from the parameter c, which has been moved from
    // by then. config.nowMs must already hold a function; the ConsoleServer constructor sees to
    // that.
    Impl(Database& d, Metrics& m, ConsoleConfig c)
        : db(d), metrics(m), config(std::move(c)), ops(d, config.nowMs), rateLimits(d, config.nowMs),
          signIns(rateLimits, "operator", config.signInsPerAddressPerMinute) {}

    // Milliseconds since 1970. Sessions are written and checked with this one clock, so a replaced
    // clock moves their expiry too.
    std::int64_t Now() const { return config.nowMs(); }
    // A configured certificate is what switches TLS on; the constructor applies the same test when
    // it picks the server type.
    bool Tls() const { return !config.tlsCert.empty(); }

    // The client address that the sign-in limit counts by. Behind a listed proxy the connection's
    // own address would be the proxy's, and all clients would share one allowance.
    std::string Address(const httplib::Request& req) const {
        // For a peer that is not in the list the header is ignored, because a client can write
        // whatever it likes into it and would get a fresh allowance with every invented address.
        if (std::find(config.trustedProxies.begin(), config.trustedProxies.end(), req.remote_addr) == config.trustedProxies.end())
            return req.remote_addr;
        std::string forwarded = req.get_header_value("X-Forwarded-For");
        // Proxies append the address they saw, so the last entry is the one written by the proxy
        // next to this server. From a header reading a, b the result is b.
        std::string last = forwarded.substr(forwarded.rfind(',') == std::string::npos ? 0 : forwarded.rfind(',') + 1);
        // If only blanks are left, find_first_not_of returns npos and the text becomes empty. The
        // last step then falls back to the connection's address.
        last.erase(0, last.find_first_not_of(' '));
        last.erase(last.find_last_not_of(' ') + 1);
        return last.empty() ? req.remote_addr : last;
    }

    // Builds a Set-Cookie value; a maxAge of 0 makes the browser drop the cookie. Scripts cannot
    // read it, and it is not sent with requests that come from other sites. Secure is added only
    // under TLS, since browsers generally do not return such a cookie over plain HTTP. The value
    // is not encoded, so it has to consist of characters a cookie allows.
    std::string Cookie(const std::string& name, const std::string& value, std::int64_t maxAge) const {
        return name + "=" + value + "; Path=/; Max-Age=" + std::to_string(maxAge) + "; HttpOnly; SameSite=Strict" + (Tls() ? "; Secure" : "");
    }

    // ---- sessions ----

    std::optional<Session> ReadSession(const httplib::Request& req) {
        const std::string token = CookieValue(req.get_header_value("Cookie"), SESSION_COOKIE);
        // Answers a missing cookie without a database query, and spares hashing an oversized one.
        if (token.empty() || token.size() > 100) return std::nullopt;
        return db.WithConnection([&](SqlConnection& c) -> std::optional<Session> {
            // The table holds the token's hash, so the cookie's value cannot be read back from it.
            // Role and must_change come from the operators table on each request, so a change
            // there takes effect with the operator's next page. A session whose expires_ms equals
            // now has ended.
            std::optional<SqlRow> r = c.QueryOne("SELECT o.id, o.email, o.role, s.csrf, o.must_change FROM operator_sessions s "
                                                 "JOIN operators o ON o.id = s.operator_id WHERE s.token_hash = ? AND s.expires_ms > ?",
                                                 {Secrets::Sha256Hex(token), Now()});
            if (!r) return std::nullopt;
            // The column numbers follow the SELECT list above; change the two together.
            return Session{r->Int(0), r->Text(1), r->Text(2), r->Text(3), r->Int(4) != 0};
        });
    }

    // A form field, from a plain form or from a multipart one (the icon upload).
    static std::string Field(const httplib::Request& req, const std::string& name) {
        // A parameter wins over a multipart part of the same name. Fields of a multipart form are
        // found through has_file even when they are plain text, and a field that is in neither
        // place gives an empty string.
        if (req.has_param(name)) return req.get_param_value(name);
        return req.has_file(name) ? req.get_file_value(name).content : std::string();
    }

    // Goes through Field so that the token is also found in the icon upload, which is multipart.
    // The comparison takes the same time wherever the first difference lies.
    bool CsrfHolds(const httplib::Request& req, const Session& s) const { return Secrets::ConstantTimeEquals(Field(req, "csrf"), s.csrf); }

    // ---- page frame ----

    std::string Page(const std::string& title, const std::string& active, const std::string& body, const Session* s,
                     const std::string& bodyAttributes = "") const {
        // Escapes the title itself but inserts body and bodyAttributes as they are, so callers
        // escape what they put in. Without a session there is no header, which is how the sign-in
        // page is drawn.
        std::ostringstream out;
        // The empty data: icon keeps browsers from asking the server for a favicon on their own.
        out << "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" << Escape(title)
            << " · Skewer Dash console</title><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<link rel=\"stylesheet\" href=\"/static/console.css\"><link rel=\"icon\" href=\"data:,\"></head><body"
            << bodyAttributes << ">";
        if (s) {
            out << "<header><span class=\"brand\">Skewer Dash console</span><nav>";
            const std::pair<const char*, const char*> items[] = {{"/", "Dashboard"},        {"/cashouts", "Cash-outs"},
                                                                 {"/players", "Players"},   {"/settings", "Settings"},
                                                                 {"/catalogue", "Catalogue"}, {"/outbox", "Outbox"},
                                                                 {"/audit", "Audit log"}};
            // active is a std::string, so this compares the text of the path and not two pointers.
            // A player's page passes /players and so keeps that entry highlighted.
            for (const auto& [href, name] : items)
                out << "<a href=\"" << href << "\"" << (active == href ? " class=\"active\"" : "") << ">" << name << "</a>";
            out << "</nav><span class=\"who\"><span id=\"operator\">" << Escape(s->email) << " (" << Escape(s->role)
                << ")</span><form class=\"inline\" method=\"post\" action=\"/logout\">" << CsrfField(*s)
                << "<button type=\"submit\" id=\"logout\">Sign out</button></form></span></header>";
        }
        out << "<main>" << body << "</main></body></html>";
        return out.str();
    }

    // Every form that posts from a signed-in page needs this field, because Guard answers a POST
    // without the right token with 403.
    static std::string CsrfField(const Session& s) { return "<input type=\"hidden\" name=\"csrf\" value=\"" + Escape(s.csrf) + "\">"; }

    // Shows the outcome that a redirect placed in the query. Anyone can write a link with such a
    // query, so the text is escaped like other input.
    static std::string Messages(const httplib::Request& req) {
        std::string out;
        if (req.has_param("done")) out += "<p class=\"message ok\" id=\"message\">" + Escape(req.get_param_value("done")) + "</p>";
        if (req.has_param("error")) out += "<p class=\"message error\" id=\"error\">" + Escape(req.get_param_value("error")) + "</p>";
        return out;
    }

    // Sets the whole body at once, so a handler finishes its page in a stream first. If an
    // exception interrupts it, nothing half written is sent.
    void Html(httplib::Response& res, const std::string& html, int status = 200) const {
        res.status = status;
        res.set_content(html, "text/html; charset=utf-8");
    }

    // ---- handlers ----

    using Handler = std::function<void(const httplib::Request&, httplib::Response&, const Session&)>;

    // A page for signed-in operators; changes also need the operator role and the form's token.
    httplib::Server::Handler Guard(Handler handler, bool changes) {
        // The checks run from the general to the particular: session, pending password, form
        // token, role. The handler is called only when they have passed, so it can rely on a valid
        // session. Handler and flag are captured by value because the returned function outlives
        // this call.
        return [this, handler, changes](const httplib::Request& req, httplib::Response& res) {
            std::optional<Session> s = ReadSession(req);
            if (!s) {
                res.set_redirect("/login", 303);
                return;
            }
            // Until a password is chosen the other guarded routes lead here. /password itself must
            // be let through, or the browser would be redirected in a circle.
            if (s->mustChange && req.path != "/password") {
                res.set_redirect("/password", 303);
                return;
            }
            // GET requests are not checked, so a route that changes something has to be registered
            // as a POST.
            if (req.method == "POST" && !CsrfHolds(req, *s)) {
                Html(res, Page("Refused", "", "<h1>Refused</h1><p class=\"message error\" id=\"error\">The form has expired; open the page again.</p>", &*s), 403);
                return;
            }
            // Pages also hide their forms from viewers, but this is the check that counts, since a
            // request can be sent without the form.
            if (changes && !s->canChange() && req.path != "/password" && req.path != "/logout") {
                Html(res, Page("Refused", "", "<h1>Refused</h1><p class=\"message error\" id=\"error\">A viewer cannot change anything.</p>", &*s), 403);
                return;
            }
            // Only Redirect is caught here. Database and other errors go on to the exception
            // handler set in Routes, which logs them and answers 500. Status 303 makes the browser
            // fetch the target with GET, so reloading the result does not post the form again.
            try {
                handler(req, res, *s);
            } catch (const Redirect& r) {
                res.set_redirect(r.location, 303);
            }
        };
    }

    // An action the operator confirms first: without confirm=yes the page shows what it would
    // do, with the form's fields carried over and a Confirm button.
    bool Confirmed(const httplib::Request& req, httplib::Response& res, const Session& s, const std::string& question,
                   const std::string& back) {
        // True means that nothing has been written and the caller carries on. False means that the
        // question page is the complete response and the caller must return at once.
        if (req.get_param_value("confirm") == "yes") return true;
        std::ostringstream body;
        // The form posts to the path of this same request, so confirming runs the handler again
        // from its start, checks included. Nothing is remembered on the server between the two
        // requests.
        body << "<h1>Please confirm</h1><div class=\"confirm\"><p id=\"question\">" << Escape(question) << "</p><form method=\"post\" action=\""
             << Escape(req.path) << "\">" << CsrfField(s);
        // The token and the confirm flag are left out because the form adds its own; copied as
        // well, they would appear twice. Just req.params is carried over, so an uploaded file
        // would be lost on this path.
        for (const auto& [k, v] : req.params)
            if (k != "csrf" && k != "confirm") body << "<input type=\"hidden\" name=\"" << Escape(k) << "\" value=\"" << Escape(v) << "\">";
        body << "<input type=\"hidden\" name=\"confirm\" value=\"yes\"><button type=\"submit\" id=\"confirm\">Confirm</button> "
             << "<a href=\"" << Escape(back) << "\" id=\"cancel\">Cancel</a></form></div>";
        Html(res, Page("Confirm", "", body.str(), &s));
        return false;
    }

    // Runs a change and then leaves by throwing, so code after a call to Act is not reached. work
    // returns the success text. An OperationError becomes an error message on the page named by
    // back, while other exceptions pass through to the server's handler.
    template <class F> void Act(const std::string& back, F&& work) {
        std::string done;
        try {
            done = work();
        } catch (const OperationError& e) {
            throw Redirect{back + (back.find('?') == std::string::npos ? "?" : "&") + "error=" + UrlEncode(e.what())};
        }
        // Thrown outside the try block, after the work is complete. The query starts with ? or
        // continues with &: /cashouts gives /cashouts?done=..., and a target that already has a
        // query gives &done=....
        throw Redirect{back + (back.find('?') == std::string::npos ? "?" : "&") + "done=" + UrlEncode(done)};
    }

    // ---- sign-in ----

    void LoginPage(const httplib::Request& req, httplib::Response& res, const std::string& error = "") {
        // The same token goes into the cookie and into the form, and Login accepts the form only
        // when the two agree. Another site can make a browser post a form but cannot read the
        // cookie to copy it. Each display replaces the cookie, so a sign-in form opened earlier in
        // another tab stops matching.
        const std::string token = Secrets::RandomToken(18);
        res.set_header("Set-Cookie", Cookie(LOGIN_COOKIE, token, 3600));
        std::ostringstream body;
        body << "<form class=\"login\" method=\"post\" action=\"/login\"><h1>Skewer Dash console</h1>";
        if (!error.empty()) body << "<p class=\"message error\" id=\"error\">" << Escape(error) << "</p>";
        body << "<input type=\"hidden\" name=\"csrf\" value=\"" << token << "\">"
             << "<label for=\"email\">E-mail</label><input type=\"email\" id=\"email\" name=\"email\" autocomplete=\"username\" value=\""
             << Escape(req.get_param_value("email")) << "\" required>"
             << "<label for=\"password\">Password</label><input type=\"password\" id=\"password\" name=\"password\" "
                "autocomplete=\"current-password\" required>"
             << "<button type=\"submit\" id=\"sign-in\">Sign in</button></form>";
        // The page doubles as the answer to a failed attempt: with an error text the status is
        // 401. The e-mail is filled in again, the password is not.
        Html(res, Page("Sign in", "", body.str(), nullptr), error.empty() ? 200 : 401);
    }

    // Steps run in this order: form token, limit per address, look-up of the operator, lock of the
    // account, password. Each failure ends in LoginPage, and only the full path creates a session.
    void Login(const httplib::Request& req, httplib::Response& res) {
        const std::string expected = CookieValue(req.get_header_value("Cookie"), LOGIN_COOKIE);
        // A missing cookie has to be refused by itself, because an empty form field would
        // otherwise equal the empty expected value.
        if (expected.empty() || !Secrets::ConstantTimeEquals(req.get_param_value("csrf"), expected))
            return LoginPage(req, res, "The form has expired; please try again.");
        // Comes before the database look-up and the password check, so attempts over the limit
        // cost neither.
        if (!signIns.AllowAttempt(Address(req))) return LoginPage(req, res, "Too many attempts from this address; wait a minute.");
        const std::string email = req.get_param_value("email");
        const std::string password = req.get_param_value("password");
        std::optional<SqlRow> op = db.WithConnection([&](SqlConnection& c) {
            return c.QueryOne("SELECT id, password_hash, must_change FROM operators WHERE email_lower = ?", {Lower(email)});
        });
        // One text for two cases, so an unknown e-mail and a wrong password read the same.
        const std::string wrong = "Wrong e-mail or password.";
        if (!op) return LoginPage(req, res, wrong);
        const std::string id = std::to_string(op->Int(0));
        // Keyed by the operator's id, so attempts from many addresses count together. While the
        // lock holds, the right password is turned away too, because the check comes before
        // Verify.
        if (signIns.Locked(id)) return LoginPage(req, res, "Too many wrong passwords; wait a quarter of an hour.");
        if (!Passwords::Verify(op->Text(1), password)) {
            signIns.Failed(id);
            return LoginPage(req, res, wrong);
        }
        signIns.Succeeded(id);
        // Only the hash of this token is stored; the browser gets the one readable copy. The
        // session's csrf token is drawn separately, so pages can show it without giving away the
        // session.
        const std::string token = Secrets::RandomToken(32);
        db.WithConnection([&](SqlConnection& c) {
            // Clears out the ended sessions of all operators on each sign-in. The condition is the
            // exact opposite of the one in ReadSession, so a row that still counts is not removed.
            c.Execute("DELETE FROM operator_sessions WHERE expires_ms <= ?", {Now()});
            // sessionSeconds is in seconds and expires_ms in milliseconds: 3600 seconds add
            // 3,600,000. ReadSession does not move the end, so a session lasts a fixed time from
            // sign-in, however much it is used.
            c.Execute("INSERT INTO operator_sessions (token_hash, operator_id, csrf, expires_ms) VALUES (?, ?, ?, ?)",
                      {Secrets::Sha256Hex(token), op->Int(0), Secrets::RandomToken(24), Now() + config.sessionSeconds * 1000});
        });
        res.set_header("Set-Cookie", Cookie(SESSION_COOKIE, token, config.sessionSeconds));
        // Saves a detour: Guard would send the operator to the password page anyway.
        res.set_redirect(op->Int(2) != 0 ? "/password" : "/", 303);
    }

    // Deletes the row as well as the cookie, so a copy of the token stops working too. Other
    // sessions of the same operator stay.
    void Logout(const httplib::Request& req, httplib::Response& res, const Session&) {
        const std::string token = CookieValue(req.get_header_value("Cookie"), SESSION_COOKIE);
        db.WithConnection([&](SqlConnection& c) { c.Execute("DELETE FROM operator_sessions WHERE token_hash = ?", {Secrets::Sha256Hex(token)}); });
        res.set_header("Set-Cookie", Cookie(SESSION_COOKIE, "", 0));
        res.set_redirect("/login", 303);
    }

    // Serves an operator who must choose a password and also one who wants a new one. After a
    // refused attempt SetPassword redirects back here, and Messages shows the reason.
    void PasswordPage(const httplib::Request& req, httplib::Response& res, const Session& s) {
        std::ostringstream body;
        body << "<h1>Choose your password</h1>" << Messages(req);
        if (s.mustChange) body << "<p class=\"muted\">The password you were given works once: choose your own to go on.</p>";
        body << "<form method=\"post\" action=\"/password\" class=\"confirm\">" << CsrfField(s)
             << "<p><label>New password (at least 12 characters)<br><input type=\"password\" id=\"new-password\" name=\"password\" "
                "autocomplete=\"new-password\" required></label></p>"
             << "<p><label>Repeat it<br><input type=\"password\" id=\"repeat-password\" name=\"repeat\" autocomplete=\"new-password\" "
                "required></label></p><button type=\"submit\" id=\"save-password\">Save</button></form>";
        Html(res, Page("Password", "", body.str(), &s));
    }

    // Ends in a Redirect on every path that succeeds or refuses the input, which is why the
    // response parameter has no name.
    void SetPassword(const httplib::Request& req, httplib::Response&, const Session& s) {
        const std::string password = req.get_param_value("password");
        if (password.size() < 12 || password.size() > 200) throw Redirect{"/password?error=" + UrlEncode("The password needs 12 to 200 characters.")};
        if (password != req.get_param_value("repeat")) throw Redirect{"/password?error=" + UrlEncode("The two passwords differ.")};
        // Hashing is slow on purpose, by the configured cost, so it is done before a database
        // connection is taken and held.
        const std::string hash = Passwords::Hash(password, config.passwordCost);
        // Clearing must_change in the same statement is what lets the operator past Guard. The row
        // is chosen by the session's operator, not by a form field.
        db.WithConnection([&](SqlConnection& c) {
            c.Execute("UPDATE operators SET password_hash = ?, must_change = 0 WHERE id = ?", {hash, s.operatorId});
        });
        throw Redirect{"/?done=" + UrlEncode("Your password is saved.")};
    }

    // ---- dashboard ----

    void Dashboard(const httplib::Request& req, httplib::Response& res, const Session& s) {
        // Reduces the parameter to one of two fixed words, with hour for anything else. That is
        // why span can be used below as a JSON key and inside an attribute without escaping.
        const std::string span = req.get_param_value("span") == "day" ? "day" : "hour";
        const Json data = ops.Dashboard();
        // A reference into data, as series is further down, so data must stay alive and unchanged
        // while the page is built. Reading a const value with [] adds no missing key: the names
        // used here have to be present in what Operations returns.
        const Json& totals = data["totals"];
        std::ostringstream body;
        body << "<h1>Dashboard</h1>" << Messages(req) << "<div class=\"cards\">";
        // The first name is both the key in totals and the end of the element's id, so renaming
        // one changes the other.
        const std::pair<const char*, const char*> cards[] = {{"accounts", "Accounts"},
                                                             {"pointsOutstanding", "Points outstanding"},
                                                             {"cashoutsPending", "Cash-outs pending"},
                                                             {"mailsQueued", "Mails queued"}};
        for (const auto& [key, label] : cards)
            body << "<div class=\"card\"><div class=\"value\" id=\"total-" << key << "\">" << Text(totals[key]) << "</div><div class=\"label\">"
                 << label << "</div></div>";
        body << "</div><p class=\"tabs\">" << (span == "hour" ? "<strong>By hour</strong>" : "<a href=\"/?span=hour\">By hour</a>") << " · "
             << (span == "day" ? "<strong>By day</strong>" : "<a href=\"/?span=day\" id=\"by-day\">By day</a>") << "</p><div class=\"charts\">";
        for (const char* id : {"chart-awards", "chart-points", "chart-energy", "chart-accounts", "chart-cashouts", "chart-outstanding"})
            body << "<div class=\"chart\"><canvas id=\"" << id << "\"></canvas></div>";
        body << "</div>";
        // The numbers themselves, for reading and for a browser without the script.
        const Json& series = data[span];
        body << "<h2>The last " << (span == "hour" ? "two days by hour" : "30 days by day") << "</h2><table id=\"series\"><tr><th>From</th>";
        const std::pair<const char*, const char*> columns[] = {
            {"awards", "Awards"},           {"pointsIssued", "Points issued"},     {"energySpent", "Energy spent"},
            {"newAccounts", "New accounts"}, {"cashoutsRequested", "Cash-outs requested"}, {"cashoutsCompleted", "completed"},
            {"cashoutsFailed", "failed"},   {"pointsOutstanding", "Points outstanding"}};
        for (const auto& [key, label] : columns) body << "<th class=\"num\">" << label << "</th>";
        body << "</tr>";
        // Walks from the last entry to the first. The index is unsigned, so the test comes before
        // the decrement: three entries give 2, 1, 0, and an empty list gives no pass at all.
        for (std::size_t i = series["startsMs"].size(); i-- > 0;) {
            bool any = false;
            // A period in which every column is null or zero is left out of the table. It stays in
            // the JSON for the plots. A non-zero points outstanding is enough to keep a row.
            for (const auto& [key, label] : columns) any = any || (!series[key][i].is_null() && series[key][i] != 0);
            if (!any) continue;
            body << "<tr><td>" << UtcTime(series["startsMs"][i].get<std::int64_t>()) << "</td>";
            for (const auto& [key, label] : columns) body << "<td class=\"num\">" << Text(series[key][i]) << "</td>";
            body << "</tr>";
        }
        body << "</table>";
        // The data for the plots, as JSON that the browser parses (never run as script).
        std::string json = DumpJson(data);
        // A </script> inside a string would end the element early, so </ is written as <\/, which
        // JSON reads as the same two characters. The replacement does not contain </ itself, so
        // the loop comes to an end.
        for (std::size_t at; (at = json.find("</")) != std::string::npos;) json.replace(at, 2, "<\\/");
        body << "<script type=\"application/json\" id=\"dashboard-data\">" << json << "</script>"
             << "<script src=\"/javascript/chart.js/chart.min.js\"></script><script src=\"/static/console.js\"></script>";
        Html(res, Page("Dashboard", "/", body.str(), &s, " data-span=\"" + span + "\""));
    }

    // ---- cash-outs ----

    void Cashouts(const httplib::Request& req, httplib::Response& res, const Session& s) {
        const Json list = ops.Withdrawals(false);
        std::ostringstream body;
        body << "<h1>Cash-outs</h1>" << Messages(req)
             << "<table id=\"cashouts\"><tr><th>Id</th><th>Status</th><th>Account</th><th>Way</th><th>Destination</th><th class=\"num\">Points</th>"
                "<th>Pays</th><th>Age</th><th></th></tr>";
        for (const Json& w : list) {
            // Converted from a 64-bit integer, so it holds digits only and needs no escaping in
            // the ids and hidden fields below.
            const std::string id = std::to_string(w["id"].get<std::int64_t>());
            const std::string status = w["status"].get<std::string>();
            // A pending cash-out shows the estimated amount and a finished one the payout. The age
            // counts from the request, also for those already finished.
            body << "<tr id=\"cashout-" << id << "\"><td>" << id << "</td><td class=\"status-" << Escape(status) << "\">" << Escape(status)
                 << "</td><td><a href=\"/players/" << w["accountId"].get<std::int64_t>() << "\">" << Escape(Text(w["email"])) << "</a></td><td>"
                 << Escape(Text(w["type"])) << "</td><td>" << Escape(Text(w["destination"])) << "</td><td class=\"num\">" << Count(w["points"])
                 << "</td><td class=\"nowrap\">" << Escape(Text(status == "pending" ? w["estimated"] : w["payout"])) << " " << Escape(Text(w["currency"]))
                 << "</td><td class=\"nowrap\">" << Age(Now() - w["createdMs"].get<std::int64_t>()) << "</td><td>";
            // Both forms post without a confirm field, so the first click leads to the question
            // page and not to the change.
            if (status == "pending" && s.canChange()) {
                body << "<form class=\"inline\" method=\"post\" action=\"/cashouts/complete\">" << CsrfField(s)
                     << "<input type=\"hidden\" name=\"id\" value=\"" << id << "\"><input type=\"text\" name=\"tx\" placeholder=\"transaction id\" "
                     << "required><button type=\"submit\" name=\"complete\">Complete</button></form>"
                     << "<form class=\"inline\" method=\"post\" action=\"/cashouts/fail\">" << CsrfField(s)
                     << "<input type=\"hidden\" name=\"id\" value=\"" << id << "\"><input type=\"text\" name=\"reason\" placeholder=\"reason\" "
                     << "required><button type=\"submit\" class=\"danger\" name=\"fail\">Fail</button></form>";
            } else if (status == "completed") {
                // A missing finishedMs is passed on as 0, which UtcTime prints as nothing; get on
                // a null value would throw and cost the whole page.
                body << "tx " << Escape(Text(w["transactionId"])) << " · " << Escape(Text(w["finishedBy"])) << " · "
                     << UtcTime(w["finishedMs"].is_null() ? 0 : w["finishedMs"].get<std::int64_t>());
            } else if (status == "failed") {
                body << Escape(Text(w["reason"])) << " · " << Escape(Text(w["finishedBy"]));
            }
            body << "</td></tr>";
        }
        body << "</table>";
        Html(res, Page("Cash-outs", "/cashouts", body.str(), &s));
    }

    // Reads the form's id or throws a Redirect, so callers get a number that fits 64 bits and
    // cannot be negative. back must be a path without a query, since ?error= is appended directly:
    // 12a leads to /cashouts?error=not%20an%20id%3A%2012a.
    std::int64_t IdParam(const httplib::Request& req, const std::string& back) {
        const std::string id = req.get_param_value("id");
        if (!IsWholeNumber(id, false)) throw Redirect{back + "?error=" + UrlEncode("not an id: " + id)};
        return std::stoll(id);
    }

    // Runs twice for one completed cash-out: first to show the question, then, with confirm=yes,
    // to do the work. The id is checked on both passes because the second one is an ordinary
    // request again.
    void CompleteCashout(const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::int64_t id = IdParam(req, "/cashouts");
        const std::string tx = req.get_param_value("tx");
        if (!Confirmed(req, res, s, "Complete cash-out " + std::to_string(id) + " with the transaction id " + tx + "?", "/cashouts")) return;
        Act("/cashouts", [&] {
            // The signed-in operator's e-mail goes along as the actor, taken from the session and
            // not from the form.
            ops.CompleteWithdrawal(id, tx, Actor{s.email});
            return "Cash-out " + std::to_string(id) + " is completed.";
        });
    }

    // Takes the same two passes as CompleteCashout. The reason typed into the table survives the
    // question page as a hidden field.
    void FailCashout(const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::int64_t id = IdParam(req, "/cashouts");
        const std::string reason = req.get_param_value("reason");
        if (!Confirmed(req, res, s, "Fail cash-out " + std::to_string(id) + " (" + reason + ") and give the points back?", "/cashouts")) return;
        Act("/cashouts", [&] {
            ops.FailWithdrawal(id, reason, Actor{s.email});
            return "Cash-out " + std::to_string(id) + " failed; the points are back with the player.";
        });
    }

    // ---- players ----

    void Players(const httplib::Request& req, httplib::Response& res, const Session& s) {
        // Empty when the page is opened from the menu. What an empty search finds is decided in
        // FindPlayers, not here.
        const std::string q = req.get_param_value("q");
        std::ostringstream body;
        body << "<h1>Players</h1>" << Messages(req) << "<form method=\"get\" action=\"/players\" class=\"inline\"><input type=\"search\" name=\"q\" "
             << "id=\"search\" placeholder=\"e-mail or username\" value=\"" << Escape(q) << "\"><button type=\"submit\" id=\"search-button\">Search</button></form>"
             << "<table id=\"players\"><tr><th>Id</th><th>E-mail</th><th>Username</th><th class=\"num\">Points</th><th>Banned</th><th>Since</th></tr>";
        for (const Json& a : ops.FindPlayers(q))
            body << "<tr><td>" << a["id"].get<std::int64_t>() << "</td><td><a href=\"/players/" << a["id"].get<std::int64_t>() << "\">"
                 << Escape(Text(a["email"])) << "</a></td><td>" << Escape(Text(a["username"])) << "</td><td class=\"num\">" << Count(a["points"])
                 << "</td><td>" << (a["banned"].get<bool>() ? "banned" : "") << "</td><td>" << UtcTime(a["createdMs"].get<std::int64_t>()) << "</td></tr>";
        body << "</table>";
        Html(res, Page("Players", "/players", body.str(), &s));
    }

    void Player(const httplib::Request& req, httplib::Response& res, const Session& s) {
        // The route's pattern admits digits only, so this is passed on as text without the check
        // in IdParam.
        const std::string id = req.matches[1];
        Json p;
        // Answers an unknown player with a 404 page on the spot. Act would not fit here, since
        // this handler shows a page and has no change to report.
        try {
            p = ops.Player(id);
        } catch (const OperationError& e) {
            Html(res, Page("Players", "/players", "<h1>Players</h1><p class=\"message error\" id=\"error\">" + Escape(e.what()) + "</p>", &s), 404);
            return;
        }
        const bool banned = p["banned"].get<bool>();
        std::ostringstream body;
        body << "<h1>" << Escape(Text(p["email"])) << "</h1>" << Messages(req) << "<div class=\"cards\">"
             << "<div class=\"card\"><div class=\"value\" id=\"balance\">" << Text(p["points"]) << "</div><div class=\"label\">Points</div></div>";
        for (const Json& g : p["games"])
            body << "<div class=\"card\"><div class=\"value\">" << Text(g["energy"]) << "</div><div class=\"label\">Energy in " << Escape(Text(g["game"]))
                 << "</div></div>";
        body << "<div class=\"card\"><div class=\"value\" id=\"ban-state\">" << (banned ? "banned" : "active") << "</div><div class=\"label\">Account</div></div></div>";
        // A lastSeenMs of zero is shown as the word never, where UtcTime alone would leave a gap
        // in the sentence.
        body << "<p>Username " << Escape(Text(p["username"])) << " · signs in with " << Escape(Text(p["provider"])) << " · since "
             << UtcTime(p["createdMs"].get<std::int64_t>()) << " · ads watched " << Text(p["adsWatched"]) << " · referrals " << Text(p["referrals"])
             << "</p><p>Sessions: generation " << Text(p["sessions"]["generation"]) << ", last seen "
             << (p["sessions"]["lastSeenMs"].get<std::int64_t>() > 0 ? UtcTime(p["sessions"]["lastSeenMs"].get<std::int64_t>()) : "never")
             << "</p>";
        // Offers either Ban or Unban, according to the state just read. The state may change
        // before the button is pressed, so the decision is left to Operations.
        if (s.canChange()) {
            const std::string pid = std::to_string(p["id"].get<std::int64_t>());
            if (banned)
                body << "<form class=\"inline\" method=\"post\" action=\"/players/unban\">" << CsrfField(s) << "<input type=\"hidden\" name=\"id\" value=\""
                     << pid << "\"><button type=\"submit\" id=\"unban\">Unban</button></form>";
            else
                body << "<form class=\"inline\" method=\"post\" action=\"/players/ban\">" << CsrfField(s) << "<input type=\"hidden\" name=\"id\" value=\""
                     << pid << "\"><input type=\"text\" name=\"reason\" id=\"ban-reason\" placeholder=\"reason\" required>"
                     << "<button type=\"submit\" class=\"danger\" id=\"ban\">Ban</button></form>";
            // The delta may be negative; Correct checks it again, since the input type binds only
            // the browser.
            body << "<h2>Points correction</h2><form class=\"inline\" method=\"post\" action=\"/players/correct\">" << CsrfField(s)
                 << "<input type=\"hidden\" name=\"id\" value=\"" << pid << "\"><input type=\"number\" name=\"delta\" id=\"delta\" placeholder=\"+/- points\" required>"
                 << "<input type=\"text\" name=\"reason\" id=\"correct-reason\" placeholder=\"reason\" required><button type=\"submit\" id=\"correct\">Correct</button></form>";
        }
        body << "<h2>Cash-outs</h2><table><tr><th>Id</th><th>Status</th><th>Way</th><th>Destination</th><th class=\"num\">Points</th><th>Requested</th></tr>";
        for (const Json& w : p["withdrawals"])
            body << "<tr><td>" << Text(w["id"]) << "</td><td class=\"status-" << Escape(Text(w["status"])) << "\">" << Escape(Text(w["status"])) << "</td><td>"
                 << Escape(Text(w["type"])) << "</td><td>" << Escape(Text(w["destination"])) << "</td><td class=\"num\">" << Count(w["points"]) << "</td><td>"
                 << UtcTime(w["createdMs"].get<std::int64_t>()) << "</td></tr>";
        body << "</table><h2>Recent submissions</h2><table><tr><th>When</th><th class=\"num\">Points</th><th>Sync id</th></tr>";
        for (const Json& sub : p["submissions"])
            body << "<tr><td>" << UtcTime(sub["createdMs"].get<std::int64_t>()) << "</td><td class=\"num\">" << Count(sub["points"]) << "</td><td>"
                 << Escape(Text(sub["syncGuid"])) << "</td></tr>";
        body << "</table>";
        Html(res, Page(Text(p["email"]), "/players", body.str(), &s));
    }

    // Serves both routes, told apart by the flag that Routes passes in. The unban form has no
    // reason field, so reason is then empty and the question leaves it out.
    void Ban(const httplib::Request& req, httplib::Response& res, const Session& s, bool banned) {
        const std::int64_t id = IdParam(req, "/players");
        // Built from the parsed number and not from the form's text, so 007 leads back to
        // /players/7.
        const std::string back = "/players/" + std::to_string(id);
        const std::string reason = req.get_param_value("reason");
        if (!Confirmed(req, res, s, banned ? "Ban player " + std::to_string(id) + " (" + reason + ")? The player's sessions end." : "Unban player " + std::to_string(id) + "?", back))
            return;
        // Names std::string because the two branches are plain literals, and Act needs a value it
        // can keep after the lambda has returned.
        Act(back, [&] {
            ops.SetBanned(id, banned, reason, Actor{s.email});
            return std::string(banned ? "The player is banned." : "The player is no longer banned.");
        });
    }

    // Adds or takes points after a question that repeats the amount as typed, sign included. Both
    // +50 and -250 pass the check, while 1.5 and a sign alone are sent back with a message.
    void Correct(const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::int64_t id = IdParam(req, "/players");
        const std::string back = "/players/" + std::to_string(id);
        const std::string delta = req.get_param_value("delta");
        if (!IsWholeNumber(delta, true)) throw Redirect{back + "?error=" + UrlEncode("the correction is a whole number of points, not " + delta)};
        const std::string reason = req.get_param_value("reason");
        if (!Confirmed(req, res, s, "Correct player " + std::to_string(id) + "'s points by " + delta + " (" + reason + ")?", back)) return;
        Act(back, [&] {
            // Cannot throw for its input, as IsWholeNumber has limited the text to 18 characters.
            // The balance in the message comes from what CorrectPoints returns, so no second
            // look-up is needed.
            const Json a = ops.CorrectPoints(id, std::stoll(delta), reason, Actor{s.email});
            return "The player now holds " + Count(a["points"]) + " points.";
        });
    }

    // ---- settings ----

    void SettingsPage(const httplib::Request& req, httplib::Response& res, const Session& s) {
        const Json all = ops.Settings();
        std::ostringstream body;
        body << "<h1>Settings</h1>" << Messages(req);
        // Writes one setting, with an edit form for those who may change it. The key also forms
        // the element ids, so keys that occur in two games give the same id twice. It writes into
        // body and reads s by reference, and is used only within this call.
        auto row = [&](const std::string& key, const std::string& value, const std::string& game) {
            body << "<tr><td>" << Escape(key) << "</td><td class=\"value\" id=\"value-" << Escape(key) << "\">" << Escape(value) << "</td><td>";
            if (s.canChange())
                body << "<form class=\"inline\" method=\"post\" action=\"/settings\">" << CsrfField(s) << "<input type=\"hidden\" name=\"key\" value=\""
                     << Escape(key) << "\"><input type=\"hidden\" name=\"game\" value=\"" << Escape(game) << "\"><input type=\"text\" name=\"value\" id=\"edit-"
                     << Escape(key) << "\" value=\"" << Escape(value) << "\"><button type=\"submit\" id=\"save-" << Escape(key) << "\">Save</button></form>";
            body << "</td></tr>";
        };
        for (const Json& g : all["games"]) {
            const std::string game = g["game"].get<std::string>();
            body << "<h2>Game " << Escape(game) << ", version <span id=\"version-" << Escape(game) << "\">" << Text(g["version"]) << "</span></h2>"
                 << "<table><tr><th>Setting</th><th>In force</th><th></th></tr>";
            // Version already stands in the heading and GameId names the game itself, so neither
            // gets a row with an edit form.
            for (const auto& [k, v] : g["settings"].items())
                if (k != "Version" && k != "GameId") row(k, Text(v), game);
            body << "</table>";
        }
        body << "<h2>Cash-out rules</h2><table><tr><th>Setting</th><th>In force</th><th></th></tr>";
        for (const auto& [k, v] : all["withdraw"].items()) row(k, Text(v), "");
        body << "</table><h2>History</h2><table id=\"history\"><tr><th>When</th><th>Who</th><th>Setting</th><th>Before</th><th>After</th></tr>";
        // The old and new values stand in pre elements, which keep the line breaks of longer
        // values; they still need escaping.
        for (const Json& h : ops.SettingsHistory())
            body << "<tr><td>" << UtcTime(h["atMs"].get<std::int64_t>()) << "</td><td>" << Escape(Text(h["actor"])) << "</td><td>" << Escape(Text(h["setting"]))
                 << "</td><td><pre>" << Escape(Text(h["before"])) << "</pre></td><td><pre>" << Escape(Text(h["after"])) << "</pre></td></tr>";
        body << "</table>";
        Html(res, Page("Settings", "/settings", body.str(), &s));
    }

    // Saves without a question page. Whether key and value are acceptable is left to SetSetting,
    // and an OperationError from it comes back as a message on the settings page.
    void SaveSetting(const httplib::Request& req, httplib::Response&, const Session& s) {
        const std::string key = req.get_param_value("key");
        std::string game = req.get_param_value("game");
        // The cash-out rules are sent without a game, while SetSetting takes one in every call, so
        // this name fills the gap.
        if (game.empty()) game = "skewerdash";
        Act("/settings", [&] {
            ops.SetSetting(key, req.get_param_value("value"), game, Actor{s.email});
            return key + " is now " + req.get_param_value("value") + ".";
        });
    }

    // ---- catalogue ----

    void Catalogue(const httplib::Request& req, httplib::Response& res, const Session& s) {
        std::ostringstream body;
        body << "<h1>Catalogue</h1>" << Messages(req)
             << "<table id=\"games\"><tr><th>Icon</th><th>Game</th><th>Store id</th><th>Name</th><th>Featured</th><th class=\"num\">Position</th><th></th></tr>";
        for (const Json& g : ops.Games()) {
            const std::string id = g["game"].get<std::string>();
            // The icon's address is built from the id, and the icon route accepts only letters,
            // digits, dot, underscore and hyphen there. An id with other characters would show a
            // broken picture.
            body << "<tr id=\"game-" << Escape(id) << "\"><td>"
                 << (g["icon"].get<bool>() ? "<img class=\"icon\" alt=\"\" src=\"/icons/" + UrlEncode(id) + ".png\">" : std::string("<span class=\"muted\">none</span>"))
                 << "</td><td>" << Escape(id) << "</td><td>" << Escape(Text(g["store"])) << "</td><td>" << Escape(Text(g["name"])) << "</td><td>"
                 << (g["featured"].get<bool>() ? "featured" : "") << "</td><td class=\"num\">" << Text(g["position"]) << "</td><td>";
            // The form is multipart because it carries a file. Its token and game id therefore
            // arrive as parts, which is what Field is for.
            if (s.canChange())
                body << "<form class=\"inline\" method=\"post\" action=\"/catalogue/icon\" enctype=\"multipart/form-data\">" << CsrfField(s)
                     << "<input type=\"hidden\" name=\"game\" value=\"" << Escape(id) << "\"><input type=\"file\" name=\"icon\" accept=\"image/png\" id=\"icon-"
                     << Escape(id) << "\" required><button type=\"submit\" id=\"upload-" << Escape(id) << "\">Upload icon</button></form>";
            body << "</td></tr>";
        }
        body << "</table><p class=\"muted\">Icons: PNG, at most 512 KiB and 512 pixels a side.</p>";
        if (s.canChange())
            body << "<h2>Add or change a game</h2><form class=\"inline\" method=\"post\" action=\"/catalogue/game\">" << CsrfField(s)
                 << "<input type=\"text\" name=\"game\" placeholder=\"game id\" required><input type=\"text\" name=\"store\" placeholder=\"store id\" required>"
                 << "<input type=\"text\" name=\"name\" placeholder=\"name\" required><input type=\"number\" name=\"position\" placeholder=\"position\" value=\"0\">"
                 << "<label><input type=\"checkbox\" name=\"featured\" value=\"1\"> featured</label><button type=\"submit\">Save</button></form>";
        Html(res, Page("Catalogue", "/catalogue", body.str(), &s));
    }

    // Reads game through Field, since get_param_value alone would miss a multipart part. The
    // picture's bytes go to SetIcon unchecked, so its format and size are judged there.
    void UploadIcon(const httplib::Request& req, httplib::Response&, const Session& s) {
        const std::string game = Field(req, "game");
        if (!req.has_file("icon")) throw Redirect{"/catalogue?error=" + UrlEncode("choose a PNG file to upload")};
        const std::string png = req.get_file_value("icon").content;
        Act("/catalogue", [&] {
            ops.SetIcon(game, png, Actor{s.email});
            return "The icon of " + game + " is saved.";
        });
    }

    void SaveGame(const httplib::Request& req, httplib::Response&, const Session& s) {
        // An emptied number field is sent as an empty text and counts as 0. No sign is allowed, so
        // positions start at 0, and at most 18 digits keep std::stoll from overflowing.
        const std::string position = req.get_param_value("position").empty() ? "0" : req.get_param_value("position");
        if (!IsWholeNumber(position, false)) throw Redirect{"/catalogue?error=" + UrlEncode("the position is a whole number")};
        Act("/catalogue", [&] {
            // Browsers leave an unticked checkbox out of the form altogether. A missing featured
            // field thus means false, and saving a game without the tick removes the mark.
            ops.SetGame(req.get_param_value("game"), req.get_param_value("store"), req.get_param_value("name"), req.get_param_value("featured") == "1",
                        std::stoll(position), Actor{s.email});
            return req.get_param_value("game") + " is saved.";
        });
    }

    // ---- outbox and audit ----

    void Outbox(const httplib::Request& req, httplib::Response& res, const Session& s) {
        std::ostringstream body;
        body << "<h1>Outbox</h1>" << Messages(req)
             << "<table id=\"outbox\"><tr><th>Id</th><th>To</th><th>Subject</th><th>Queued</th><th>Sent</th><th class=\"num\">Attempts</th><th>Last error</th></tr>";
        // sentMs is null until the mail has gone out; it is tested before get, which would throw
        // on null.
        for (const Json& m : ops.Outbox())
            body << "<tr><td>" << Text(m["id"]) << "</td><td>" << Escape(Text(m["to"])) << "</td><td>" << Escape(Text(m["subject"])) << "</td><td>"
                 << UtcTime(m["createdMs"].get<std::int64_t>()) << "</td><td>" << (m["sentMs"].is_null() ? "waiting" : UtcTime(m["sentMs"].get<std::int64_t>()))
                 << "</td><td class=\"num\">" << Text(m["attempts"]) << "</td><td>" << Escape(Text(m["lastError"])) << "</td></tr>";
        body << "</table>";
        Html(res, Page("Outbox", "/outbox", body.str(), &s));
    }

    void AuditPage(const httplib::Request& req, httplib::Response& res, const Session& s) {
        std::ostringstream body;
        body << "<h1>Audit log</h1>" << Messages(req)
             << "<table id=\"audit\"><tr><th>When</th><th>Who</th><th>What</th><th>On</th><th>Before</th><th>After</th></tr>";
        // before and after may be whole JSON objects; Text dumps those, and Escape then covers the
        // quotes and brackets in them.
        for (const Json& a : ops.Audit())
            body << "<tr><td>" << UtcTime(a["atMs"].get<std::int64_t>()) << "</td><td>" << Escape(Text(a["actor"])) << "</td><td>" << Escape(Text(a["action"]))
                 << "</td><td>" << Escape(Text(a["target"])) << "</td><td><pre>" << Escape(Text(a["before"])) << "</pre></td><td><pre>"
                 << Escape(Text(a["after"])) << "</pre></td></tr>";
        body << "</table>";
        Html(res, Page("Audit log", "/audit", body.str(), &s));
    }

    // ---- files ----

    void ChartJs(const httplib::Request& req, httplib::Response& res) {
        // The route's pattern allows letters and dots but no slash, so the name cannot lead out of
        // chartJsDir. Keep that in mind when widening the pattern.
        const std::string name = req.matches[1];
        std::ifstream in(config.chartJsDir + "/" + name, std::ios::binary);
        // The dashboard can do without the file, as its table shows the same numbers.
        if (!in) {
            res.status = 404;
            res.set_content("Chart.js is not installed (Debian package libjs-chart.js)\n", "text/plain");
            return;
        }
        std::ostringstream content;
        content << in.rdbuf();
        res.set_header("Cache-Control", "max-age=86400");
        res.set_content(content.str(), "text/javascript");
    }

    // Called once by the constructor, after server has been created. The handlers capture this, so
    // the Impl must stay at its address and outlive the server's threads.
    void Routes() {
        httplib::Server& s = *server;
        // Runs before routing, so the headers also reach errors and redirects. Unhandled tells the
        // library to go on to the matching route. The policy admits scripts and styles from this
        // server only and none inline, so new page code belongs in the served assets.
        s.set_pre_routing_handler([](const httplib::Request&, httplib::Response& res) {
            // Pages of the console show players' data: no framing, no outside resources, no caching.
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; form-action 'self'; "
                           "frame-ancestors 'none'; base-uri 'none'");
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_header("Referrer-Policy", "same-origin");
            res.set_header("Cache-Control", "no-store");
            return httplib::Server::HandlerResponse::Unhandled;
        });
        s.Get("/login", [this](const httplib::Request& req, httplib::Response& res) {
            // Someone with a valid session goes straight to the dashboard and gets no new sign-in
            // cookie.
            if (ReadSession(req)) return res.set_redirect("/", 303);
            LoginPage(req, res);
        });
        // Stands outside Guard because there is no session yet; Login makes its own token check
        // against the sign-in cookie.
        s.Post("/login", [this](const httplib::Request& req, httplib::Response& res) { Login(req, res); });
        // The false here and on /password lets viewers sign out and change their own password. As
        // POST requests they still need the session's token.
        s.Post("/logout", Guard([this](auto& q, auto& r, auto& ss) { Logout(q, r, ss); }, false));
        s.Get("/password", Guard([this](auto& q, auto& r, auto& ss) { PasswordPage(q, r, ss); }, false));
        s.Post("/password", Guard([this](auto& q, auto& r, auto& ss) { SetPassword(q, r, ss); }, false));
        s.Get("/", Guard([this](auto& q, auto& r, auto& ss) { Dashboard(q, r, ss); }, false));
        s.Get("/cashouts", Guard([this](auto& q, auto& r, auto& ss) { Cashouts(q, r, ss); }, false));
        // Routes that change data pass true, which makes Guard ask for the operator role. A new
        // one must do the same, as the handlers do not check the role themselves.
        s.Post("/cashouts/complete", Guard([this](auto& q, auto& r, auto& ss) { CompleteCashout(q, r, ss); }, true));
        s.Post("/cashouts/fail", Guard([this](auto& q, auto& r, auto& ss) { FailCashout(q, r, ss); }, true));
        s.Get("/players", Guard([this](auto& q, auto& r, auto& ss) { Players(q, r, ss); }, false));
        s.Get(R"(/players/(\d+))", Guard([this](auto& q, auto& r, auto& ss) { Player(q, r, ss); }, false));
        s.Post("/players/ban", Guard([this](auto& q, auto& r, auto& ss) { Ban(q, r, ss, true); }, true));
        s.Post("/players/unban", Guard([this](auto& q, auto& r, auto& ss) { Ban(q, r, ss, false); }, true));
        s.Post("/players/correct", Guard([this](auto& q, auto& r, auto& ss) { Correct(q, r, ss); }, true));
        s.Get("/settings", Guard([this](auto& q, auto& r, auto& ss) { SettingsPage(q, r, ss); }, false));
        s.Post("/settings", Guard([this](auto& q, auto& r, auto& ss) { SaveSetting(q, r, ss); }, true));
        s.Get("/catalogue", Guard([this](auto& q, auto& r, auto& ss) { Catalogue(q, r, ss); }, false));
        s.Post("/catalogue/icon", Guard([this](auto& q, auto& r, auto& ss) { UploadIcon(q, r, ss); }, true));
        s.Post("/catalogue/game", Guard([this](auto& q, auto& r, auto& ss) { SaveGame(q, r, ss); }, true));
        s.Get("/outbox", Guard([this](auto& q, auto& r, auto& ss) { Outbox(q, r, ss); }, false));
        s.Get("/audit", Guard([this](auto& q, auto& r, auto& ss) { AuditPage(q, r, ss); }, false));
        // Without Guard, because the sign-in page needs the style sheet before anyone has signed
        // in.
        s.Get("/static/console.css", [](const httplib::Request&, httplib::Response& res) { res.set_content(ConsoleAssets::STYLE_CSS, "text/css"); });
        s.Get("/static/console.js", [](const httplib::Request&, httplib::Response& res) { res.set_content(ConsoleAssets::CONSOLE_JS, "text/javascript"); });
        s.Get(R"(/javascript/chart\.js/([a-zA-Z.]+\.js))", [this](const httplib::Request& req, httplib::Response& res) { ChartJs(req, res); });
        s.Get(R"(/icons/([A-Za-z0-9._-]+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
            std::optional<std::string> png = ops.Icon(req.matches[1]);
            if (!png) {
                res.status = 404;
                return;
            }
            res.set_content(*png, "image/png");
        });
        // For a scraper on the operators' network: the console's listener is not the players'.
        s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(metrics.Render(db), "text/plain; version=0.0.4; charset=utf-8");
        });
        // The last stop for what handlers and Guard let through. The cause goes to the log and the
        // browser gets a general sentence, so database details do not appear in a page. SqlError
        // is named first so that it is counted as well as logged.
        s.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            try {
                if (ep) std::rethrow_exception(ep);
            } catch (const SqlError& e) {
                metrics.CountDatabaseError();
                Log::Error(std::string("console: ") + req.path + " failed: " + e.what());
            } catch (const std::exception& e) {
                Log::Error(std::string("console: ") + req.path + " failed: " + e.what());
            } catch (...) {
            }
            res.status = 500;
            res.set_content("<!DOCTYPE html><p>The console could not do that; the server's log says why.</p>", "text/html; charset=utf-8");
        });
    }
};

// Prepares everything but opens no port; that is left to Start. It throws if the TLS files cannot
// be used, so a misconfigured console fails here.
ConsoleServer::ConsoleServer(Database& db, Metrics& metrics, ConsoleConfig config) {
    // Has to happen before the config is moved into Impl, whose members take over the clock while
    // they are being built.
    if (!config.nowMs)
        config.nowMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
    impl_ = std::make_unique<Impl>(db, metrics, std::move(config));
    // Refers to the copy inside Impl, because the parameter has been moved from and must not be
    // read any more.
    const ConsoleConfig& c = impl_->config;
    if (!c.tlsCert.empty())
        impl_->server = std::make_unique<httplib::SSLServer>(c.tlsCert.c_str(), c.tlsKey.c_str());
    else
        impl_->server = std::make_unique<httplib::Server>();
    if (!impl_->server->is_valid()) throw std::runtime_error("the console's TLS certificate or key cannot be used");
    // An icon upload is the largest body.
    impl_->server->set_payload_max_length(Operations::MAX_ICON_BYTES + 64 * 1024);
    // Four workers serve all connections, so a handler that blocks takes away a quarter of them.
    // The library takes ownership of the pool and deletes it.
    impl_->server->new_task_queue = [] { return new httplib::ThreadPool(4); };
    // With so few workers, a client that sends or reads slowly must not hold one for long: after
    // ten seconds without progress the connection is given up.
    impl_->server->set_read_timeout(10, 0);
    impl_->server->set_write_timeout(10, 0);
    impl_->Routes();
}

// The threads use impl_, and destroying a std::thread that is still joinable ends the program, so
// both are joined first.
ConsoleServer::~ConsoleServer() { Stop(); }

// Binds in the calling thread, so a port in use is reported to the caller as an exception. Once it
// returns, the console is accepting connections and the sampler is running.
void ConsoleServer::Start() {
    const ConsoleConfig& c = impl_->config;
    // Port 0 asks the system for a free port, and port_ keeps the real number for BaseUrl. A
    // failed bind gives -1, which the next check catches.
    port_ = c.port == 0 ? impl_->server->bind_to_any_port(c.host) : (impl_->server->bind_to_port(c.host, c.port) ? c.port : -1);
    if (port_ <= 0) throw std::runtime_error("the console cannot listen on " + c.host + ":" + std::to_string(c.port));
    // The wait that follows matters for Stop: the library's stop() does nothing while the server
    // is not yet running, and joining the thread would then hang.
    thread_ = std::thread([this] { impl_->server->listen_after_bind(); });
    while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The dashboard's "points outstanding" is sampled, once a minute while the console runs.
    sampler_ = std::thread([this] {
        // The lock is given up while a sample is taken, so Stop can set its flag at any time. The
        // loop tests at its end, so the first sample is taken at once and not after a minute.
        std::unique_lock lock(impl_->stopMutex);
        do {
            lock.unlock();
            // An exception leaving a thread's function would end the whole program. A failed
            // sample is logged instead, and the next one is due a minute later.
            try {
                impl_->ops.SamplePointsOutstanding();
            } catch (const std::exception& e) {
                Log::Error(std::string("console: sampling the points outstanding failed: ") + e.what());
            }
            // wait_for needs the lock held; it releases it while waiting and holds it again when
            // it tests stopping. It returns false after a minute without a stop, which starts the
            // next round.
            lock.lock();
        } while (!impl_->stopSampling.wait_for(lock, std::chrono::minutes(1), [&] { return impl_->stopping; }));
    });
}

// May be called more than once, and without Start: the joinable tests skip threads that are not
// there. It returns after both threads have ended, so a sample in progress is waited for.
void ConsoleServer::Stop() {
    if (!impl_) return;
    {
        // Setting the flag under the mutex closes the gap between the sampler's test and its wait.
        // Without it the notification could fall in between, and Stop would be held up for as long
        // as a minute.
        std::lock_guard lock(impl_->stopMutex);
        impl_->stopping = true;
    }
    impl_->stopSampling.notify_all();
    if (sampler_.joinable()) sampler_.join();
    // Makes listen_after_bind return in the other thread, so the join below can finish.
    if (impl_->server) impl_->server->stop();
    if (thread_.joinable()) thread_.join();
}

// Useful only after Start, when port_ holds the port actually bound, also if port 0 was
// configured. The host is the one to listen on, so a wildcard address appears here unchanged.
std::string ConsoleServer::BaseUrl() const {
    return std::string(impl_->config.tlsCert.empty() ? "http" : "https") + "://" + impl_->config.host + ":" + std::to_string(port_) + "/";
}

} // namespace skewer::backend
