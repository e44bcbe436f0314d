/*
 * Answers the game's calls against the database: accounts and sign-in, signed sessions, points and
 * energy, withdrawals, and the web pages for a password reset. Handle gives a call to Dispatch,
 * which finds its route and runs the bound handler; the handler checks the input, loads the
 * account behind the session cookie where one is needed, and answers with JSON. An expected
 * failure is thrown as a Refusal, which abandons the transaction and becomes a failure reply in
 * Handle, while other exceptions pass through to the caller. What processes share, such as the
 * signing secret, rates, limits and accepted submissions, lives in tables that the constructor
 * seeds. The reset pages return HTML and do not go through Dispatch.
 */
#include "server/GameService.hpp"
#include "server/Mailer.hpp"
#include "server/SignInLimits.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "crypto/Crypto.hpp"
#include "types/DateTime.hpp"
#include "types/Guid.hpp"
#include "types/Log.hpp"
#include "protocol/AccountRecords.hpp"
#include "protocol/GameRules.hpp"
#include "protocol/CatalogueRecords.hpp"
#include "protocol/WithdrawRecords.hpp"
#include "protocol/FailureCodes.hpp"
#include "protocol/GameRules.hpp"
#include "protocol/Routes.hpp"
#include "protocol/StringUtils.hpp"

namespace skewer::backend {

namespace {

constexpr std::int64_t MINUTE_MS = 60'000;
constexpr std::int64_t HOUR_MS = 60 * MINUTE_MS;
constexpr std::int64_t DAY_MS = 24 * HOUR_MS;
constexpr std::int64_t RECHARGE_MS = GameRules::ENERGY_RECHARGE_HOURS * HOUR_MS;
// Wrong tries allowed against one verification code. Asking for a new code starts the count again.
constexpr int CODE_ATTEMPTS = 5;
constexpr std::int64_t CODE_LIFETIME_MS = 30 * MINUTE_MS;
constexpr std::int64_t RESET_LIFETIME_MS = HOUR_MS;

// Failed passwords per account and quarter hour.
// Mails of each kind per account: one a minute, ten a day.
constexpr int MAILS_PER_DAY = 10;

// The order is a contract with ReadAccount, which reads by position: id is 0, points is 10,
// guest_points_synced is 19. Add a new column at the end, or shift the indexes there as well.
const char* const ACCOUNT_COLUMNS =
    "id, email, password_hash, provider, google_id, facebook_id, apple_id, username, invited_by, referrals, points, "
    "ads_watched, banned, email_confirmed, first_name, last_name, last_ad_ms, ping_ms, session_generation, "
    "guest_points_synced";

// A copy of one accounts row as it was when read. Later updates in the same transaction do not
// show in it unless it is read again or changed by hand.
struct Account {
    std::int64_t id = 0;
    std::string email;
    std::string passwordHash;
    // How the account was created: "email", "google" or "facebook". Linking another provider later
    // does not change it.
    std::string provider;
    std::optional<std::string> googleId, facebookId, appleId, username, invitedBy, firstName, lastName;
    // Times are Unix milliseconds. generation goes up at a sign-out and at a password reset, and a
    // cookie that carries another number is refused.
    std::int64_t referrals = 0, points = 0, adsWatched = 0, lastAdMs = 0, pingMs = 0, generation = 0;
    bool banned = false, emailConfirmed = false, guestPointsSynced = false;
};

// Columns that may be NULL are taken with r[i], which keeps "not set" apart from an empty text.
// Flags are stored as integers, and any value but 0 counts as true.
Account ReadAccount(const SqlRow& r) {
    Account a;
    a.id = r.Int(0);
    a.email = r.Text(1);
    a.passwordHash = r.Text(2);
    a.provider = r.Text(3);
    a.googleId = r[4];
    a.facebookId = r[5];
    a.appleId = r[6];
    a.username = r[7];
    a.invitedBy = r[8];
    a.referrals = r.Int(9);
    a.points = r.Int(10);
    a.adsWatched = r.Int(11);
    a.banned = r.Int(12) != 0;
    a.emailConfirmed = r.Int(13) != 0;
    a.firstName = r[14];
    a.lastName = r[15];
    a.lastAdMs = r.Int(16);
    a.pingMs = r.Int(17);
    a.generation = r.Int(18);
    a.guestPointsSynced = r.Int(19) != 0;
    return a;
}

// Balances are 64-bit in the database but int in the replies. 3'000'000'000 points are shown as
// 2'147'483'647 instead of wrapping to a negative number; the stored balance is not touched.
int ClampInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Changes A to Z and leaves other bytes alone, so it does not depend on the locale and keeps UTF-8
// intact. The *_lower columns are filled with it, so a lookup in them must use it too; another
// folding would miss rows.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

DateTime FromMs(std::int64_t ms) {
    return DateTime(DateTime::UNIX_EPOCH_TICKS + ms * TimeSpan::TICKS_PER_MILLISECOND, DateTimeKind::Utc);
}

// The reverse of FromMs. A time that came from FromMs returns exactly, which SubmitPointsIn needs
// to write the recharge time back unchanged; parts of a millisecond are dropped.
std::int64_t ToMs(const DateTime& t) {
    return (t.Ticks() - DateTime::UNIX_EPOCH_TICKS) / TimeSpan::TICKS_PER_MILLISECOND;
}

// Always UTC and without seconds: 0 gives "1970-01-01 00:00 UTC".
std::string FormatDate(std::int64_t ms) {
    const DateTime t = FromMs(ms);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d UTC", t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute());
    return text;
}

User ToUser(const Account& a, const std::string& loginProvider) {
    User u;
    u.Email = a.email;
    u.Username = a.username.value_or("");
    u.GoogleProviderId = a.googleId;
    u.AppleProviderId = a.appleId;
    u.FacebookProviderId = a.facebookId;
    u.GamePoints = ClampInt(a.points);
    u.NumberOfRefferals = ClampInt(a.referrals);
    u.AdsWatched = ClampInt(a.adsWatched);
    u.Banned = a.banned;
    u.InvitedBy = a.invitedBy.value_or("");
    u.EmailConfirmed = a.emailConfirmed;
    u.FirstName = a.firstName;
    u.LastName = a.lastName;
    u.LastAdWatchedTimestamp = a.lastAdMs;
    // There is no separate referral code: SetReferral looks the text up among the usernames.
    u.ReferralCode = a.username;
    u.PingTimestamp = a.pingMs;
    u.provider = a.provider;
    // Left unset when the caller passes an empty provider, as replies that are not a sign-in do.
    if (!loginProvider.empty()) u.currentLoginProvider = loginProvider;
    return u;
}

// Thrown by an endpoint to answer with a failure code; nothing of the transaction is kept.
struct Refusal {
    // One of the failure codes, which Handle passes to FailureReply. The type is unrelated to
    // SqlError, so the catch blocks around the transactions let it through.
    std::string code;
};

// What a cookie with a good signature claims. It is no proof of a live session until
// SessionAccount has compared the generation with the stored one.
struct Session {
    std::int64_t accountId = 0;
    std::int64_t generation = 0;
};

// Withdrawal rates and rules, kept as decimal text in server_config.
const std::pair<const char*, std::string> WITHDRAW_DEFAULTS[] = {
    {"Withdraw.PointsPerUSD", "1000000"},
    {"Withdraw.USDPerETH", "3000"},
    {"Withdraw.USDPerBTC", "60000"},
    {"Withdraw.USDPerUSDT", "1"},
    {"Withdraw.MinPoints", std::to_string(GameRules::MIN_WITHDRAW_POINTS)},
    {"Withdraw.BlockchainAvailable", "true"},
    {"Withdraw.PaypalAvailable", "true"},
    {"Withdraw.CoinbaseAvailable", "true"},
};

bool ParseInt(const std::string& text, std::int64_t& out) {
    // At most 18 characters, so the value always fits 64 bits and std::stoll below cannot
    // overflow. A lone "-", "+5" and " 5" are refused, and out keeps its old value then.
    if (text.empty() || text.size() > 18) return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    out = std::stoll(text);
    return true;
}

// Cuts toward zero, so a payout is not rounded up: 1.239 to 2 places becomes 123.9, then 123, then
// 1.23.
Decimal TruncateTo(const Decimal& v, int places) {
    Decimal scale = 1;
    for (int i = 0; i < places; ++i) scale *= 10;
    return (v * scale).Truncate() / scale;
}

} // namespace

// An absent parameter and an empty one both give "". Code that must tell them apart asks
// query.count, as LoginProvider does.
std::string ServiceCall::Param(const std::string& name) const {
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

namespace {
// After this nowMs can be called without a check. A clock that the caller supplied is kept, which
// lets the time be controlled from outside.
ServiceOptions WithClock(ServiceOptions o) {
    if (!o.nowMs)
        o.nowMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
    return o;
}
} // namespace

struct GameService::Impl {
    // Held by reference, so the Database must outlive the service.
    Database& db;
    ServiceOptions options;
    // The key of the cookie signatures. It is read once at construction, so a changed row in
    // server_config takes effect at the next start.
    std::string sessionSecret;
    // Must stay declared after db and options: members are initialized in the order of
    // declaration, and this one is built from both.
    SignInLimits signInLimits;

    Impl(Database& d, ServiceOptions o) : db(d), options(WithClock(std::move(o))), signInLimits(db, options.nowMs) {
        // Shared by every process of the deployment: the first one to start makes it.
        db.Transaction([&](SqlConnection& c) {
            // A new random value is offered at each start, but the conflict clause keeps the
            // stored one. Replacing it would invalidate all cookies already handed out.
            c.Execute("INSERT INTO server_config (name, value) VALUES ('session_secret', ?) ON CONFLICT (name) DO NOTHING",
                      {Secrets::RandomHex(32)});
            // Fills in settings that have no row yet; values that were changed since stay as they
            // are.
            for (const auto& [name, value] : WITHDRAW_DEFAULTS)
                c.Execute("INSERT INTO server_config (name, value) VALUES (?, ?) ON CONFLICT (name) DO NOTHING",
                          {std::string(name), value});
            c.Execute("INSERT INTO game_settings (game_id, version, body) VALUES (?, ?, ?) ON CONFLICT (game_id) DO NOTHING",
                      {GameRules::GAME_ID, std::int64_t{1}, ToJson(GameRules::BuiltInSettings(GameRules::GAME_ID))});
            // Read back instead of keeping the value generated above, because the stored one may
            // be from an earlier start or another process. All processes must sign with the same
            // secret.
            sessionSecret = c.QueryOne("SELECT value FROM server_config WHERE name = 'session_secret'")->Text(0);
        });
    }

    std::int64_t Now() const { return options.nowMs(); }

    // ---- sessions ----

    std::string SessionCookieValue(const Account& a) const {
        // The cookie counts in seconds while Now() gives milliseconds; ReadSession divides in the
        // same way before it compares.
        const std::int64_t expires = Now() / 1000 + options.sessionSeconds;
        const std::string payload =
            "v1." + std::to_string(a.id) + "." + std::to_string(a.generation) + "." + std::to_string(expires);
        // For account 42 at generation 3 the value reads v1.42.3.EXPIRES.SIGNATURE. The signature
        // covers everything before the last dot, so a changed id, generation or expiry no longer
        // matches it. URL-safe Base64 has no dots, which lets the reader split at the last one.
        return payload + "." + Secrets::Base64Url(Secrets::HmacSha256(sessionSecret, payload));
    }

    // Max-Age gives the browser the same lifetime that is signed into the value. HttpOnly hides
    // the cookie from page scripts, and SameSite=Strict keeps it off requests that come from other
    // sites.
    std::string SetSessionCookie(const Account& a) const {
        std::string cookie = std::string(SESSION_COOKIE) + "=" + SessionCookieValue(a) +
                             "; Path=/; Max-Age=" + std::to_string(options.sessionSeconds) + "; HttpOnly; SameSite=Strict";
        if (options.secureCookies) cookie += "; Secure";
        return cookie;
    }

    std::string ClearSessionCookie() const {
        // Name and path have to equal those of SetSessionCookie, or the browser would keep the old
        // cookie beside this one. Max-Age=0 makes it drop the cookie at once.
        std::string cookie = std::string(SESSION_COOKIE) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict";
        if (options.secureCookies) cookie += "; Secure";
        return cookie;
    }

    // The signed session of the call's cookie, when its signature and expiry hold. Whether its
    // generation is still the account's is checked against the database by the caller.
    std::optional<Session> ReadSession(const std::string& cookieHeader) const {
        // The equals sign is part of the compared name, so a cookie whose longer name merely
        // begins with ours does not match.
        const std::string name = std::string(SESSION_COOKIE) + "=";
        std::size_t at = 0;
        while (at < cookieHeader.size()) {
            while (at < cookieHeader.size() && (cookieHeader[at] == ' ' || cookieHeader[at] == ';')) ++at;
            // For the last cookie find() gives npos, which min() turns into the end of the header.
            const std::size_t end = std::min(cookieHeader.find(';', at), cookieHeader.size());
            const std::string part = cookieHeader.substr(at, end - at);
            at = end;
            if (part.rfind(name, 0) != 0) continue;
            const std::string value = part.substr(name.size());
            const std::size_t sigAt = value.rfind('.');
            // From here on the first cookie of our name decides: if it is malformed, forged or
            // expired, the search does not go on to a second one.
            if (sigAt == std::string::npos) return std::nullopt;
            const std::string payload = value.substr(0, sigAt);
            const std::string expected = Secrets::Base64Url(Secrets::HmacSha256(sessionSecret, payload));
            // The comparison takes the same time wherever the texts differ, so response times do
            // not tell how much of a guessed signature was right.
            if (!Secrets::ConstantTimeEquals(expected, value.substr(sigAt + 1))) return std::nullopt;
            std::int64_t id = 0, generation = 0, expires = 0;
            char version[3] = {};
            // The signature has been checked by now, so this only splits a text of our own making.
            // %2[v1] takes at most two characters and fits version with its terminator. %ld
            // requires std::int64_t to be a long, so a platform where it is not needs another
            // format.
            if (std::sscanf(payload.c_str(), "%2[v1].%ld.%ld.%ld", version, &id, &generation, &expires) != 4)
                return std::nullopt;
            // The second named by the expiry still counts as valid; the one after it does not.
            if (expires < Now() / 1000) return std::nullopt;
            return Session{id, generation};
        }
        return std::nullopt;
    }

    // `where` becomes part of the SQL text, so it must be built from fixed strings; values from a
    // request belong in params. With lock set, the clause from ForUpdate is added, which is of use
    // only inside a transaction.
    std::optional<Account> FindAccount(SqlConnection& c, const std::string& where, const SqlParams& params, bool lock) {
        std::string sql = std::string("SELECT ") + ACCOUNT_COLUMNS + " FROM accounts WHERE " + where;
        if (lock) sql += c.ForUpdate();
        std::optional<SqlRow> row = c.QueryOne(sql, params);
        if (!row) return std::nullopt;
        return ReadAccount(*row);
    }

    // The session's account, locked for the transaction; "USER_NOT_SIGNED_IN" when the cookie is
    // missing, forged, expired, or from before a sign-out or password reset.
    Account SessionAccount(SqlConnection& c, const ServiceCall& call, bool lock = true) {
        const std::optional<Session> s = ReadSession(call.cookieHeader);
        if (!s) throw Refusal{failure::USER_NOT_SIGNED_IN};
        std::optional<Account> a = FindAccount(c, "id = ?", {s->accountId}, lock);
        // A deleted account and an outdated generation get the same answer. A cookie from
        // generation 3 stops working as soon as a sign-out has raised the account to 4.
        if (!a || a->generation != s->generation) throw Refusal{failure::USER_NOT_SIGNED_IN};
        return *a;
    }

    // ---- settings and game data ----

    GameSettingsDTO Settings(SqlConnection& c, const std::string& gameId) {
        std::optional<SqlRow> row = c.QueryOne("SELECT body FROM game_settings WHERE game_id = ?", {gameId});
        // Some handlers call this just for the refusal and ignore the result. A body that does not
        // parse is the server's own trouble, so it becomes a runtime_error, which Handle does not
        // turn into a reply.
        if (!row) throw Refusal{failure::UNKNOWN_GAME};
        std::optional<GameSettingsDTO> s = ParseJson<GameSettingsDTO>(row->Text(0));
        if (!s) throw std::runtime_error("the stored settings of a game do not read");
        return *s;
    }

    std::optional<GameSettingsDTO> SettingsIfNewer(SqlConnection& c, const std::string& gameId, const std::string& versionText) {
        // A missing or unreadable version counts as -1, so such a client gets the settings. With
        // version 5 stored, a client at 5 gets nothing, while one at 4 or with "abc" gets the
        // body. An unknown game also gives nothing here, so callers that care check it first.
        std::int64_t clientVersion = -1;
        if (!ParseInt(versionText, clientVersion)) clientVersion = -1;
        std::optional<SqlRow> row = c.QueryOne("SELECT version, body FROM game_settings WHERE game_id = ?", {gameId});
        if (!row || row->Int(0) <= clientVersion) return std::nullopt;
        return ParseJson<GameSettingsDTO>(row->Text(1));
    }

    // The account's data for the game, made on first use and refilled when its recharge time has
    // come: the whole pool at once, the next recharge six hours after the refill.
    GameUserData LoadGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId) {
        // Although it reads, this may insert or update a row, so callers run it inside a
        // transaction.
        const std::int64_t now = Now();
        std::optional<SqlRow> row = c.QueryOne(
            std::string("SELECT energy, recharge_ms, points_height FROM game_data WHERE account_id = ? AND game_id = ?") +
                c.ForUpdate(),
            {accountId, gameId});
        // The starting values of a new row: full energy and the first recharge one period from
        // now. They are replaced below when a row exists.
        std::int64_t energy = GameRules::MAX_ENERGY, recharge = now + RECHARGE_MS, height = 0;
        if (!row) {
            c.Execute("INSERT INTO game_data (account_id, game_id, energy, recharge_ms, points_height) VALUES (?, ?, ?, ?, 0)",
                      {accountId, gameId, energy, recharge});
        } else {
            energy = row->Int(0);
            recharge = row->Int(1);
            height = row->Int(2);
            // The next recharge counts from this load, not from the time it was due. One due at
            // 12:00 and loaded at 15:00 is next due one period after 15:00, so missed recharges do
            // not pile up.
            if (now >= recharge) {
                energy = GameRules::MAX_ENERGY;
                recharge = now + RECHARGE_MS;
                SaveGameData(c, accountId, gameId, energy, recharge, height);
            }
        }
        GameUserData g;
        g.EnergyCount = ClampInt(energy);
        g.PointsHeight = ClampInt(height);
        g.RechargeTimestamp = FromMs(recharge);
        return g;
    }

    // Overwrites all three values, so the caller passes the ones it does not change as well. An
    // UPDATE without a row does nothing, so LoadGameData must have made the row before.
    void SaveGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId, std::int64_t energy,
                      std::int64_t recharge, std::int64_t height) {
        c.Execute("UPDATE game_data SET energy = ?, recharge_ms = ?, points_height = ? WHERE account_id = ? AND game_id = ?",
                  {energy, recharge, height, accountId, gameId});
    }

    // ---- limits ----

    // Counts one hit in `bucket`; false once `limit` hits fell in the current window.
    bool Hit(const std::string& bucket, int limit, std::int64_t windowMs) {
        // A fixed window that starts with its first hit. With a limit of 10, hits 1 to 10 pass and
        // the 11th gives false until windowMs have gone by since hit 1. It opens a transaction of
        // its own, so the count stays even if the caller refuses the request afterwards.
        return db.Transaction([&](SqlConnection& c) {
            const std::int64_t now = Now();
            std::optional<SqlRow> row = c.QueryOne(
                std::string("SELECT window_start_ms, hits FROM rate_limits WHERE bucket = ?") + c.ForUpdate(), {bucket});
            // No row yet, or the window is over: this hit opens a new one and is its number 1. The
            // row may exist already, hence the upsert.
            if (!row || now - row->Int(0) >= windowMs) {
                c.Execute("INSERT INTO rate_limits (bucket, window_start_ms, hits) VALUES (?, ?, 1) "
                          "ON CONFLICT (bucket) DO UPDATE SET window_start_ms = excluded.window_start_ms, hits = 1",
                          {bucket, now});
                return true;
            }
            // A refused hit is not counted and does not move the window, so repeated tries do not
            // prolong the wait.
            if (row->Int(1) >= limit) return false;
            c.Execute("UPDATE rate_limits SET hits = hits + 1 WHERE bucket = ?", {bucket});
            return true;
        });
    }

    // The same question as in Hit, but without counting. An absent or expired window is not
    // exhausted.
    bool Exhausted(const std::string& bucket, int limit, std::int64_t windowMs) {
        return db.WithConnection([&](SqlConnection& c) {
            std::optional<SqlRow> row = c.QueryOne("SELECT window_start_ms, hits FROM rate_limits WHERE bucket = ?", {bucket});
            return row && Now() - row->Int(0) < windowMs && row->Int(1) >= limit;
        });
    }

    bool MailAllowed(const std::string& kind, std::int64_t accountId) {
        const std::string id = std::to_string(accountId);
        // Looked at first and without counting, so an impatient second click does not use up one
        // of the day's mails. The day is counted next and the minute last, once the mail is
        // certain to be allowed by both. Each kind has its own buckets, as "mail-reset-day:42".
        if (Exhausted("mail-" + kind + "-minute:" + id, 1, MINUTE_MS)) return false;
        if (!Hit("mail-" + kind + "-day:" + id, MAILS_PER_DAY, DAY_MS)) return false;
        return Hit("mail-" + kind + "-minute:" + id, 1, MINUTE_MS);
    }

    // The mail goes when its code or link does: a mail that could not be sent by then is dropped.
    void QueueMail(SqlConnection& c, const std::string& to, const std::string& subject, const std::string& body,
                   std::int64_t expiresMs) {
        // Runs on the caller's connection, so the mail is stored together with the code or token
        // it carries, or not at all. Clearing out expired mail here keeps the table from growing.
        Mailer::DropExpired(c, Now());
        c.Execute("INSERT INTO outbox (to_address, subject, body, created_ms, expires_ms) VALUES (?, ?, ?, ?, ?)",
                  {to, subject, body, Now(), expiresMs});
    }

    // ---- replies ----

    std::string AuthReply(SqlConnection& c, const Account& a, const std::string& loginProvider, const std::string& gameId,
                          const std::string& settingsVersion, std::optional<std::string> notificationToken) {
        AuthenticationResponse r;
        r.Succeeded = true;
        r.User = ToUser(a, loginProvider);
        // Without a game id the reply carries the data of the default game and leaves out the
        // settings. LoadGameData may write, so this must be called inside a transaction.
        r.GameUserData = LoadGameData(c, a.id, gameId.empty() ? GameRules::GAME_ID : gameId);
        r.NotificationToken = notificationToken.value_or("");
        if (!gameId.empty()) r.gameSettings = SettingsIfNewer(c, gameId, settingsVersion);
        return ToJson(r);
    }

    std::string UserReply(SqlConnection& c, std::int64_t accountId, const std::string& gameId) {
        UserResponse r;
        r.Succeeded = true;
        // Read again so that the reply shows what the caller has just updated. The result is
        // dereferenced unchecked, so the account must exist.
        const Account a = *FindAccount(c, "id = ?", {accountId}, false);
        r.User = ToUser(a, "");
        r.GameUserData = LoadGameData(c, a.id, gameId);
        return ToJson(r);
    }

    // ---- endpoints ----

    ServiceReply Status(const ServiceCall& call) {
        return db.WithConnection([&](SqlConnection& c) {
            const std::string gameId = call.Param("gameId");
            AuthenticationResponse r;
            r.NotificationToken = "";
            // Needs no session. An unknown game is answered through the normal reply type here
            // instead of a Refusal.
            if (!c.QueryOne("SELECT 1 FROM game_settings WHERE game_id = ?", {gameId})) {
                r.ErrorMessage = failure::UNKNOWN_GAME;
                return ServiceReply{ToJson(r)};
            }
            r.Succeeded = true;
            r.gameSettings = SettingsIfNewer(c, gameId, call.Param("gameSettingsVersion"));
            return ServiceReply{ToJson(r)};
        });
    }

    ServiceReply AllGames() {
        return db.WithConnection([&](SqlConnection& c) {
            MoreGamesResponse r;
            r.Succeeded = true;
            // Creates the list even when there are no games, so the reply holds an empty list and
            // not an absent one.
            r.GamesData.emplace();
            // game_id breaks ties, so games at the same position keep a stable order.
            for (const SqlRow& row : c.Query("SELECT store_id, game_id, name, featured FROM games ORDER BY position, game_id")) {
                GameItem item;
                item.StoreId = row.Text(0);
                item.GameId = row.Text(1);
                item.GameName = row.Text(2);
                item.isFeatured = row.Int(3) != 0;
                r.GamesData->push_back(std::move(item));
            }
            return ServiceReply{ToJson(r)};
        });
    }

    // The password of an e-mail body: Base64 of its UTF-8 text.
    static std::string DecodePassword(const std::optional<std::string>& base64) {
        // Absent text, bad Base64, bad UTF-8 and a password against the rules all give the same
        // code. Used for a new account; LoginEmail decodes by itself, so the rules for new
        // passwords are not applied at sign-in.
        if (!base64) throw Refusal{failure::INVALID_PASSWORD};
        std::optional<Bytes> raw = Crypto::Base64Decode(*base64);
        if (!raw) throw Refusal{failure::INVALID_PASSWORD};
        std::string password(raw->begin(), raw->end());
        if (!Crypto::IsValidUtf8(password) || !StringUtils::isValidPassword(password)) throw Refusal{failure::INVALID_PASSWORD};
        return password;
    }

    static EmailLoginData ReadEmailLogin(const std::string& body) {
        std::optional<EmailLoginData> data = ParseJson<EmailLoginData>(body);
        if (!data) throw Refusal{failure::INVALID_REQUEST};
        // The callers dereference email right after this, so IsValidEmail has to refuse an absent
        // one.
        if (!StringUtils::IsValidEmail(data->email)) throw Refusal{failure::INVALID_EMAIL};
        return *data;
    }

    void CheckAddressLimit(const ServiceCall& call) {
        // One bucket per address, shared by account creation and both ways of signing in. It is
        // asked before the password hash and the token check, so calls over the limit do not cost
        // that work.
        if (!Hit("signin-address:" + call.remoteAddress, options.signInsPerAddressPerMinute, MINUTE_MS))
            throw Refusal{failure::TOO_MANY_ATTEMPTS};
    }

    ServiceReply CreateAccountWithEmail(const ServiceCall& call) {
        const EmailLoginData data = ReadEmailLogin(call.body);
        const std::string password = DecodePassword(data.password);
        CheckAddressLimit(call);
        // The slow hash runs outside any transaction, so that it holds no lock.
        const std::string hash = Passwords::Hash(password, options.passwordCost);
        const std::string gameId = data.gameId.value_or(GameRules::GAME_ID);
        try {
            return db.Transaction([&](SqlConnection& c) {
                // Called for its refusal: an unknown game stops the call before an account is
                // made.
                Settings(c, gameId);
                // The address is not looked up first. The unique constraint decides instead, which
                // also covers two sign-ups at the same moment; its violation becomes
                // USER_ALREADY_REGISTERED below.
                c.Execute("INSERT INTO accounts (email, email_lower, password_hash, provider, notification_token, created_ms) "
                          "VALUES (?, ?, ?, 'email', ?, ?)",
                          {*data.email, Lower(*data.email), hash,
                           data.notificationToken ? SqlValue(*data.notificationToken) : SqlValue(nullptr), Now()});
                // Read back for the id and the column defaults that the database filled in; the
                // cookie needs the id and the generation.
                const Account a = *FindAccount(c, "email_lower = ?", {Lower(*data.email)}, true);
                return ServiceReply{AuthReply(c, a, "email", gameId, std::to_string(data.gameSettingsVersion), data.notificationToken),
                                    SetSessionCookie(a)};
            });
        } catch (const SqlError& e) {
            if (e.kind() == SqlError::Kind::UniqueViolation) throw Refusal{failure::USER_ALREADY_REGISTERED};
            throw;
        }
    }

    ServiceReply LoginEmail(const ServiceCall& call) {
        const EmailLoginData data = ReadEmailLogin(call.body);
        // Checks no more than that a password was sent; whether it is right is for Verify to say.
        if (!data.password || data.password->empty()) throw Refusal{failure::INVALID_PASSWORD};
        CheckAddressLimit(call);
        const std::string gameId = data.gameId.value_or(GameRules::GAME_ID);
        // Taken without a lock and outside the transaction below, so the slow password check holds
        // nothing up.
        std::optional<Account> found = db.WithConnection(
            [&](SqlConnection& c) { return FindAccount(c, "email_lower = ?", {Lower(*data.email)}, false); });
        if (!found) throw Refusal{failure::USER_DOES_NOT_EXIST};
        // The attempt is booked before the password is looked at, and Succeeded is called after a
        // match. A wrong password throws in between and so leaves its booking in place.
        if (!signInLimits.Reserve(found->id, call.remoteAddress)) throw Refusal{failure::TOO_MANY_ATTEMPTS};
        std::optional<Bytes> raw = Crypto::Base64Decode(*data.password);
        const std::string password = raw ? std::string(raw->begin(), raw->end()) : std::string();
        if (!raw || !Passwords::Verify(found->passwordHash, password)) throw Refusal{failure::WRONG_PASSWORD};
        signInLimits.Succeeded(found->id, call.remoteAddress);
        return db.Transaction([&](SqlConnection& c) {
            Settings(c, gameId);
            // The first read held no lock, so the row is fetched again under one, and an account
            // that has gone meanwhile is refused.
            std::optional<Account> a = FindAccount(c, "id = ?", {found->id}, true);
            if (!a) throw Refusal{failure::USER_DOES_NOT_EXIST};
            // A client that sends no token keeps the one stored earlier.
            if (data.notificationToken)
                c.Execute("UPDATE accounts SET notification_token = ? WHERE id = ?", {*data.notificationToken, a->id});
            return ServiceReply{AuthReply(c, *a, "email", gameId, std::to_string(data.gameSettingsVersion), data.notificationToken),
                                SetSessionCookie(*a)};
        });
    }

    // Null for any other name, which callers must refuse with WRONG_PROVIDER. The pointer leads
    // into options and lives as long as this object.
    const ProviderConfig* ProviderFor(const std::string& provider) const {
        if (provider == "google") return &options.providers.google;
        if (provider == "facebook") return &options.providers.facebook;
        return nullptr;
    }

    // Its two fixed results are pasted into SQL. Everything but "google" maps to facebook_id, so
    // ProviderFor must have accepted the name first.
    static std::string IdColumn(const std::string& provider) { return provider == "google" ? "google_id" : "facebook_id"; }

    ServiceReply LoginProvider(const ServiceCall& call) {
        const std::string provider = call.Param("provider");
        const ProviderConfig* config = ProviderFor(provider);
        if (!config) throw Refusal{failure::WRONG_PROVIDER};
        CheckAddressLimit(call);
        std::string why;
        // Checked before the transaction is opened, so no lock is held meanwhile. The reason for a
        // refusal goes to the log, and the client gets only the code.
        const std::optional<IdentityClaims> claims = VerifyIdToken(call.Param("token"), *config, Now() / 1000, why);
        if (!claims) {
            Log::Info("a " + provider + " sign-in was refused: " + why);
            throw Refusal{failure::INVALID_TOKEN};
        }
        // Just an absent gameId falls back to the default; one that is present but empty goes to
        // Settings as it is.
        const std::string gameId = call.query.count("gameId") ? call.Param("gameId") : GameRules::GAME_ID;
        const std::string column = IdColumn(provider);
        const std::optional<std::string> token =
            call.query.count("notificationToken") ? std::optional<std::string>(call.Param("notificationToken")) : std::nullopt;
        try {
            return db.Transaction([&](SqlConnection& c) {
                Settings(c, gameId);
                // Looked up by the provider's subject, not by the e-mail, so a changed address at
                // the provider still leads to the same account.
                std::optional<Account> a = FindAccount(c, column + " = ?", {claims->subject}, true);
                if (!a) {
                    // The identity is new: a new account, unless its address already has one.
                    if (!StringUtils::IsValidEmail(claims->email)) {
                        if (!claims->email.empty()) Log::Info("a " + provider + " sign-in was refused: its e-mail claim is not an address");
                        throw Refusal{provider == "facebook" ? failure::FB_NO_EMAIL : failure::INVALID_TOKEN};
                    }
                    // An existing account is not taken over because the address matches. Its owner
                    // has to sign in the usual way and use LinkProvider.
                    if (FindAccount(c, "email_lower = ?", {Lower(claims->email)}, false)) throw Refusal{failure::NON_LINKED_PROVIDER};
                    // The address counts as confirmed only if the provider's claim says so, which
                    // RequestWithdraw looks at later.
                    c.Execute("INSERT INTO accounts (email, email_lower, provider, " + column +
                                  ", email_confirmed, notification_token, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?)",
                              {claims->email, Lower(claims->email), provider, claims->subject,
                               std::int64_t{claims->emailVerified ? 1 : 0}, token ? SqlValue(*token) : SqlValue(nullptr), Now()});
                    a = FindAccount(c, column + " = ?", {claims->subject}, true);
                } else if (token) {
                    c.Execute("UPDATE accounts SET notification_token = ? WHERE id = ?", {*token, a->id});
                }
                return ServiceReply{AuthReply(c, *a, provider, gameId, call.Param("gameSettingsVersion"), token), SetSessionCookie(*a)};
            });
        } catch (const SqlError& e) {
            // Two first sign-ins of one identity at once: the unique constraint lets one through.
            if (e.kind() == SqlError::Kind::UniqueViolation) throw Refusal{failure::NON_LINKED_PROVIDER};
            throw;
        }
    }

    ServiceReply LinkProvider(const ServiceCall& call) {
        const std::string provider = call.Param("provider");
        const ProviderConfig* config = ProviderFor(provider);
        if (!config) throw Refusal{failure::WRONG_PROVIDER};
        std::string why;
        const std::optional<IdentityClaims> claims = VerifyIdToken(call.Param("token"), *config, Now() / 1000, why);
        const std::string column = IdColumn(provider);
        try {
            return db.Transaction([&](SqlConnection& c) {
                Account a = SessionAccount(c, call);
                // Judged after the session although the token was checked earlier: a caller who is
                // not signed in then gets USER_NOT_SIGNED_IN, whatever the token was.
                if (!claims) {
                    Log::Info("a " + provider + " link was refused: " + why);
                    throw Refusal{failure::LINK_PROVIDER_FAILED};
                }
                // An account made through a provider holds that identity from the start. The next
                // checks keep one identity per provider on an account and one account per
                // identity.
                if (a.provider == provider) throw Refusal{failure::PROVIDER_USED_FOR_SIGNUP};
                const std::optional<std::string>& current = provider == "google" ? a.googleId : a.facebookId;
                if (current && !current->empty()) throw Refusal{failure::PROVIDER_ALREADY_LINKED};
                if (FindAccount(c, column + " = ?", {claims->subject}, false)) throw Refusal{failure::ACCOUNT_EXISTS_WITH_PROVIDER};
                c.Execute("UPDATE accounts SET " + column + " = ? WHERE id = ?", {claims->subject, a.id});
                // Read again so that the reply already shows the new link.
                a = *FindAccount(c, "id = ?", {a.id}, true);
                return ServiceReply{AuthReply(c, a, "", "", "", std::nullopt)};
            });
        } catch (const SqlError& e) {
            // Two accounts linking the same identity at once can both pass the lookup above; the
            // constraint then stops the second.
            if (e.kind() == SqlError::Kind::UniqueViolation) throw Refusal{failure::ACCOUNT_EXISTS_WITH_PROVIDER};
            throw;
        }
    }

    ServiceReply RequestPasswordReset(const ServiceCall& call) {
        std::optional<EmailData> data = ParseJson<EmailData>(call.body);
        if (!data) throw Refusal{failure::INVALID_REQUEST};
        if (!StringUtils::IsValidEmail(data->email)) throw Refusal{failure::INVALID_EMAIL};
        std::optional<Account> a =
            db.WithConnection([&](SqlConnection& c) { return FindAccount(c, "email_lower = ?", {Lower(*data->email)}, false); });
        if (!a) throw Refusal{failure::USER_DOES_NOT_EXIST};
        // Accounts made through a provider sign in with its token, so there is no password to
        // reset.
        if (a->provider != "email") throw Refusal{failure::CANNOT_RESET_PASSWORD_IN_NON_EMAIL_ACCOUNTS};
        // Asked after the other checks, since a granted mail uses up the allowance.
        if (!MailAllowed("reset", a->id)) throw Refusal{failure::CANNOT_REQUEST_RESET_YET};
        const std::string token = Secrets::RandomToken(32);
        db.Transaction([&](SqlConnection& c) {
            // The table keeps the SHA-256 of the token, while the link carries the token itself.
            // ResetSubmit hashes what it is given and searches for that.
            c.Execute("INSERT INTO reset_tokens (token_hash, account_id, expires_ms) VALUES (?, ?, ?)",
                      {Secrets::Sha256Hex(token), a->id, Now() + RESET_LIFETIME_MS});
            // RESET_PAGE loses its first character before it is joined to publicUrl, so publicUrl
            // has to supply that separator. Mail and token get the same lifetime.
            QueueMail(c, a->email, "Reset your Skewer Dash password",
                      "Open this link within an hour to choose a new password:\n" + options.publicUrl + std::string(routes::RESET_PAGE.substr(1)) + "?token=" + token +
                          "\n\nIf you did not ask for this, ignore this mail.",
                      Now() + RESET_LIFETIME_MS);
        });
        AuthenticationResponse r;
        r.Succeeded = true;
        r.NotificationToken = "";
        return ServiceReply{ToJson(r)};
    }

    ServiceReply RequestEmailVerification(const ServiceCall& call) {
        std::optional<EmailData> data = ParseJson<EmailData>(call.body);
        if (!data) throw Refusal{failure::INVALID_REQUEST};
        if (!StringUtils::IsValidEmail(data->email)) throw Refusal{failure::INVALID_EMAIL};
        // Read without a lock because nothing on the account changes here.
        const Account a = db.WithConnection([&](SqlConnection& c) { return SessionAccount(c, call, false); });
        // The address in the body must be that of the session's account; the mail then goes to the
        // stored address, not to the one sent.
        if (Lower(*data->email) != Lower(a.email)) throw Refusal{failure::INCORRECT_ACCOUNT};
        if (a.provider != "email") throw Refusal{failure::CANNOT_REQUEST_VERIFICATION_IN_NON_EMAIL_ACCOUNTS};
        if (a.emailConfirmed) throw Refusal{failure::EMAIL_ALREADY_VERIFIED};
        if (!MailAllowed("verify", a.id)) throw Refusal{failure::CANNOT_REQUEST_VERIFICATION_YET};
        const std::string code = Secrets::RandomDigits(6);
        db.Transaction([&](SqlConnection& c) {
            // One row per account: a new code replaces the old one and sets the attempts back to
            // 0. The hash covers the account id as well, as in "42:123456", so equal codes of two
            // accounts are stored differently. VerifyAccount has to build the text in the same
            // way.
            c.Execute("INSERT INTO verification_codes (account_id, code_hash, expires_ms, attempts) VALUES (?, ?, ?, 0) "
                      "ON CONFLICT (account_id) DO UPDATE SET code_hash = excluded.code_hash, expires_ms = excluded.expires_ms, attempts = 0",
                      {a.id, Secrets::Sha256Hex(std::to_string(a.id) + ":" + code), Now() + CODE_LIFETIME_MS});
            QueueMail(c, a.email, "Your Skewer Dash verification code",
                      "Your verification code is " + code + ". It is valid for 30 minutes.", Now() + CODE_LIFETIME_MS);
        });
        AuthenticationResponse r;
        r.Succeeded = true;
        r.NotificationToken = "";
        return ServiceReply{ToJson(r)};
    }

    ServiceReply VerifyAccount(const ServiceCall& call) {
        std::optional<VerifyEmailAccountData> data = ParseJson<VerifyEmailAccountData>(call.body);
        if (!data) throw Refusal{failure::INVALID_REQUEST};
        if (!StringUtils::IsValidVerificationCode(data->code)) throw Refusal{failure::INVALID_CODE};
        if (!StringUtils::IsValidEmail(data->email)) throw Refusal{failure::INVALID_EMAIL};
        // A wrong code is counted even though the call fails, so the count lives in its own
        // transaction.
        const bool matched = db.Transaction([&](SqlConnection& c) {
            const Account a = SessionAccount(c, call);
            if (Lower(*data->email) != Lower(a.email)) throw Refusal{failure::INCORRECT_ACCOUNT};
            if (a.provider != "email") throw Refusal{failure::CANNOT_REQUEST_VERIFICATION_IN_NON_EMAIL_ACCOUNTS};
            if (a.emailConfirmed) throw Refusal{failure::EMAIL_ALREADY_VERIFIED};
            std::optional<SqlRow> row = c.QueryOne(
                std::string("SELECT code_hash, expires_ms, attempts FROM verification_codes WHERE account_id = ?") + c.ForUpdate(),
                {a.id});
            // No code, an expired code and a used-up one look the same to the client. After five
            // wrong tries even the right code fails until a new one is requested.
            if (!row || row->Int(1) < Now() || row->Int(2) >= CODE_ATTEMPTS) return false;
            if (!Secrets::ConstantTimeEquals(row->Text(0), Secrets::Sha256Hex(std::to_string(a.id) + ":" + *data->code))) {
                // Followed by a return, not a throw: a Refusal at this point would undo the
                // increment and make the number of tries unlimited.
                c.Execute("UPDATE verification_codes SET attempts = attempts + 1 WHERE account_id = ?", {a.id});
                return false;
            }
            return true;
        });
        if (!matched) throw Refusal{failure::INCORRECT_CODE};
        return db.Transaction([&](SqlConnection& c) {
            // A new transaction, so the session is checked once more; a sign-out in between ends
            // the call here.
            Account a = SessionAccount(c, call);
            // Deleted so that the code works once. The flag is also set on the local copy, which
            // saves another read before the reply.
            c.Execute("DELETE FROM verification_codes WHERE account_id = ?", {a.id});
            c.Execute("UPDATE accounts SET email_confirmed = 1 WHERE id = ?", {a.id});
            a.emailConfirmed = true;
            return ServiceReply{AuthReply(c, a, "", "", "", std::nullopt)};
        });
    }

    ServiceReply SignOut(const ServiceCall& call) {
        db.Transaction([&](SqlConnection& c) {
            // A missing or bad cookie is no error, so signing out succeeds either way. The
            // generation in the condition makes a repeated sign-out with an old cookie match no
            // row, so it does not end newer sessions. All devices on the current generation are
            // signed out together.
            if (const std::optional<Session> s = ReadSession(call.cookieHeader))
                c.Execute("UPDATE accounts SET session_generation = session_generation + 1 WHERE id = ? AND session_generation = ?",
                          {s->accountId, s->generation});
        });
        AuthenticationResponse r;
        r.Succeeded = true;
        r.NotificationToken = "";
        return ServiceReply{ToJson(r), ClearSessionCookie()};
    }

    ServiceReply SetUsername(const ServiceCall& call) {
        // The body is the bare name, not JSON.
        const std::string& username = call.body;
        try {
            return db.Transaction([&](SqlConnection& c) {
                const Account a = SessionAccount(c, call);
                if (!StringUtils::IsValidUsername(username)) throw Refusal{failure::INVALID_USERNAME};
                // A username can be set once. It also serves as the referral code, and invited_by
                // stores it as text.
                if (a.username && !a.username->empty()) throw Refusal{failure::USERNAME_ALREADY_SET};
                // Gives the clear answer in the usual case. Two requests for one name at the same
                // time are settled by the constraint, which the catch below turns into the same
                // code.
                if (c.QueryOne("SELECT 1 FROM accounts WHERE username_lower = ?", {Lower(username)})) throw Refusal{failure::USERNAME_TAKEN};
                c.Execute("UPDATE accounts SET username = ?, username_lower = ? WHERE id = ?", {username, Lower(username), a.id});
                return ServiceReply{UserReply(c, a.id, GameRules::GAME_ID)};
            });
        } catch (const SqlError& e) {
            if (e.kind() == SqlError::Kind::UniqueViolation) throw Refusal{failure::USERNAME_TAKEN};
            throw;
        }
    }

    ServiceReply SetReferral(const ServiceCall& call) {
        // The body is the bare username of the inviter, not JSON.
        const std::string& referral = call.body;
        return db.Transaction([&](SqlConnection& c) {
            const Account a = SessionAccount(c, call);
            if (!StringUtils::IsValidUsername(referral)) throw Refusal{failure::INVALID_REFERRAL};
            if (a.username && Lower(*a.username) == Lower(referral)) throw Refusal{failure::SELF_REFERRAL_ERROR};
            // The inviter can be set once, so one account adds at most one referral.
            if (a.invitedBy && !a.invitedBy->empty()) throw Refusal{failure::REFERRAL_ALREADY_SET};
            std::optional<Account> referrer = FindAccount(c, "username_lower = ?", {Lower(referral)}, true);
            if (!referrer) throw Refusal{failure::INVALID_REFERRAL_REQUESTED};
            if (referrer->id == a.id) throw Refusal{failure::SELF_REFERRAL_ERROR};
            // Stores the inviter's own spelling, not the one typed here. The row was found by its
            // username, so the optional holds a value. Both updates share the transaction, so the
            // counter and invited_by stay in step.
            c.Execute("UPDATE accounts SET invited_by = ? WHERE id = ?", {*referrer->username, a.id});
            c.Execute("UPDATE accounts SET referrals = referrals + 1 WHERE id = ?", {referrer->id});
            return ServiceReply{UserReply(c, a.id, GameRules::GAME_ID)};
        });
    }

    // One points submission, award or offline sync, in one transaction. A SyncGUID that was
    // accepted before answers with the reply it got then and changes nothing; the primary key on
    // it makes that hold across processes too.
    ServiceReply SubmitPoints(const ServiceCall& call, bool offline) {
        std::optional<PointsSyncDTO> rec = ParseJson<PointsSyncDTO>(call.body);
        if (!rec || !rec->SyncGUID || !Guid::Parse(*rec->SyncGUID)) throw Refusal{failure::INVALID_REQUEST};
        // Lowercase, so that a resend with other letter case is still recognized as the same
        // submission.
        const std::string guid = Lower(*rec->SyncGUID);
        // At most two rounds. A unique violation in the first means that a parallel request stored
        // this id, and the second round then finds its row; a violation there is passed on.
        for (int attempt = 0;; ++attempt) {
            try {
                return db.Transaction([&](SqlConnection& c) { return SubmitPointsIn(c, call, *rec, guid, offline); });
            } catch (const SqlError& e) {
                // Another process took this SyncGUID first: the next round answers with its reply.
                if (e.kind() != SqlError::Kind::UniqueViolation || attempt > 0) throw;
            }
        }
    }

    ServiceReply SubmitPointsIn(SqlConnection& c, const ServiceCall& call, const PointsSyncDTO& rec, const std::string& guid,
                                bool offline) {
        const Account a = SessionAccount(c, call);
        // Comes before the checks on ban, limits and energy, so a client whose reply got lost
        // receives it on a resend even if the account could not submit any more.
        if (std::optional<SqlRow> seen = c.QueryOne("SELECT account_id, reply FROM submissions WHERE sync_guid = ?", {guid})) {
            if (seen->Int(0) != a.id) throw Refusal{failure::ALREADY_SYNCED};
            return ServiceReply{seen->Text(1)};
        }
        // The device may still hold points of another user; they must not be credited to whoever
        // is signed in now.
        if (!rec.UserEmail || Lower(*rec.UserEmail) != Lower(a.email)) throw Refusal{failure::INCORRECT_ACCOUNT};
        if (a.banned) throw Refusal{failure::USER_BANNED};
        const std::string gameId = rec.GameId.value_or("");
        const GameSettingsDTO s = Settings(c, gameId);
        // Claims that are negative or empty are refused, while those that are merely too high are
        // cut down below.
        if (rec.Points < 0 || rec.SurveyPoints < 0 || rec.eCPM.IsNegative() || rec.GetTotalPoints() <= 0)
            throw Refusal{failure::INVALID_REQUEST};
        if (s.isDisabled) throw Refusal{failure::GAME_DISABLED};

        std::int64_t points = rec.Points;
        std::int64_t survey = rec.SurveyPoints;
        bool guestSync = false;
        if (!offline) {
            // With a limit of 500, a claim of 800 pays 500. The same kind of cap follows in the
            // other branches, each with its own limit.
            points = std::min<std::int64_t>(points, s.MaxPointsPerUpdate);
            // The limit is widened to 64 bits before the multiplication, which could overflow an
            // int.
            survey = std::min<std::int64_t>(survey, std::int64_t{s.MaxPointsPerUpdate} *
                                                        GameRules::MAX_SURVEY_POINTS_PER_UPDATE_MULTIPLIER);
            // An advertisement pays at most what its eCPM, capped, pays with the larger share.
            if (rec.eCPM > Decimal(0)) {
                const Decimal ecpm = rec.eCPM > s.MaxAcceptedECPM ? s.MaxAcceptedECPM : rec.eCPM;
                // eCPM is the revenue of a thousand views, so a thousandth of it is for one. With
                // a rate of 1'000'000 and an eCPM of 10 this gives 0.01 times the rate, or 10'000;
                // a share of 0.5 makes the cap 5'000, and a claim of 8'000 is cut to that.
                const double raw = (s.PointsExchangeRateUSD * (ecpm / 1000)).Abs().ToDouble();
                const double share = std::max(s.RewardedAdEarningsToPoints, s.InterstitialAdEarningsToPoints);
                const auto most = static_cast<std::int64_t>(share * static_cast<double>(static_cast<std::int64_t>(raw)));
                // MinReward raises the cap, not the payment: when the cap works out at 3 and
                // MinReward is 10, a claim of 7 is paid in full and one of 20 pays 10.
                points = std::min(points, std::max<std::int64_t>(most, s.MinReward));
            }
        } else if (rec.IsSyncingGuestPoints) {
            // Guest points come in once per account, and only while its balance is not above zero.
            if (a.guestPointsSynced) throw Refusal{failure::ALREADY_SYNCED};
            if (a.points > 0) throw Refusal{failure::NOT_NEW_ACCOUNT};
            points = std::min<std::int64_t>(points, s.MaxOfflinePoints);
            survey = std::min<std::int64_t>(survey, std::int64_t{s.MaxOfflinePoints} *
                                                        GameRules::MAX_SURVEY_OFFLINE_POINTS_MULTIPLIER);
            guestSync = true;
        } else {
            points = std::min<std::int64_t>(points, s.MaxPendingPoints);
            survey = std::min<std::int64_t>(survey, std::int64_t{s.MaxPendingPoints} *
                                                        GameRules::MAX_SURVEY_PENDING_POINTS_MULTIPLIER);
        }
        // The claims are not negative, but a limit from the settings could be; such a limit counts
        // as zero. If the caps leave nothing, the call is refused before it costs energy.
        const std::int64_t total = std::max<std::int64_t>(0, points) + std::max<std::int64_t>(0, survey);
        if (total <= 0) throw Refusal{failure::INVALID_REQUEST};

        // Loading may refill the pool first, so an account at 0 whose recharge is due can submit
        // at once.
        GameUserData g = LoadGameData(c, a.id, gameId);
        if (g.EnergyCount <= 0) throw Refusal{failure::NO_ENERGY};
        // Each accepted submission costs one energy, whatever its size. For a pending sync with 5
        // stored this gives 4; a device that reports 2 leaves 2, and one that reports 10 leaves 4.
        std::int64_t energy = g.EnergyCount - 1;
        // Pending points were paid for with the device's energy while it was offline: the device
        // never gains energy by syncing, but may bring its lower count along.
        if (offline && !rec.IsSyncingGuestPoints)
            energy = std::min<std::int64_t>(energy, std::clamp(rec.EnergyToSync, 0, GameRules::MAX_ENERGY));
        // Goes up by one for each accepted submission, not by the points paid.
        const std::int64_t height = std::int64_t{g.PointsHeight} + 1;
        SaveGameData(c, a.id, gameId, energy, ToMs(g.RechargeTimestamp), height);
        // Counted as a watched advertisement only online and with a named provider; otherwise the
        // time of the last one is written back unchanged.
        const bool isAd = !offline && rec.AdsProvider && !rec.AdsProvider->empty();
        const std::int64_t adsWatched = isAd ? 1 : 0;
        const std::int64_t lastAd = isAd ? Now() : a.lastAdMs;
        // Once set, the flag stays set, whatever kind of submission follows.
        const std::int64_t guestSynced = guestSync || a.guestPointsSynced ? 1 : 0;
        c.Execute("UPDATE accounts SET points = points + ?, ads_watched = ads_watched + ?, last_ad_ms = ?, "
                  "guest_points_synced = ? WHERE id = ?",
                  {total, adsWatched, lastAd, guestSynced, a.id});
        // Built after the updates so that it shows the new balance, then stored under the id,
        // which lets a resend get the identical text.
        const std::string reply = UserReply(c, a.id, gameId);
        // Part of the same transaction as the award: if another request has taken the id, this
        // insert fails and the points and energy above are undone with it.
        c.Execute("INSERT INTO submissions (sync_guid, account_id, reply, points, created_ms) VALUES (?, ?, ?, ?, ?)",
                  {guid, a.id, reply, total, Now()});
        return ServiceReply{reply};
    }

    // ---- withdrawals ----

    std::map<std::string, std::string> WithdrawConfig(SqlConnection& c) {
        // Read for each call, so a changed rate or switch applies to the next request without a
        // restart.
        std::map<std::string, std::string> out;
        for (const SqlRow& r : c.Query("SELECT name, value FROM server_config WHERE name LIKE 'Withdraw.%'"))
            out[r.Text(0)] = r.Text(1);
        return out;
    }

    static Decimal ConfigDecimal(const std::map<std::string, std::string>& config, const std::string& name) {
        auto it = config.find(name);
        std::optional<Decimal> v = it == config.end() ? std::nullopt : Decimal::Parse(it->second);
        // These values are divisors in Payout, so zero must not get through. A bad one is a
        // mistake in the configuration, not in the request, and is therefore not a Refusal.
        if (!v || !(*v > Decimal(0))) throw std::runtime_error("the withdrawal setting " + name + " is not a positive number");
        return *v;
    }

    static bool ConfigFlag(const std::map<std::string, std::string>& config, const std::string& name) {
        auto it = config.find(name);
        // Exactly "true" switches a method on. A missing row, "1" or "True" leaves it off.
        return it != config.end() && it->second == "true";
    }

    // What `points` pay in `currency`, rounded down to the currency's smallest unit.
    static Decimal Payout(const std::map<std::string, std::string>& config, std::int64_t points, Currency currency) {
        // With the default rates 6'000'000 points are 6 USD, which pay 0.002 ETH, 0.0001 BTC, 6
        // USDT or 6 USD.
        const Decimal usd = Decimal(points) / ConfigDecimal(config, "Withdraw.PointsPerUSD");
        switch (currency) {
        case Currency::ETH: return TruncateTo(usd / ConfigDecimal(config, "Withdraw.USDPerETH"), 8);
        case Currency::BTC: return TruncateTo(usd / ConfigDecimal(config, "Withdraw.USDPerBTC"), 8);
        case Currency::USDT: return TruncateTo(usd / ConfigDecimal(config, "Withdraw.USDPerUSDT"), 6);
        case Currency::USD: return TruncateTo(usd, 2);
        }
        return Decimal();
    }

    ServiceReply PriceQuotes(const ServiceCall& call) {
        return db.WithConnection([&](SqlConnection& c) {
            const Account a = SessionAccount(c, call, false);
            const auto config = WithdrawConfig(c);
            WithdrawPriceResponse r;
            r.Succeeded = true;
            // Each quote is for the whole balance, because a withdrawal takes all of it.
            // RequestWithdraw uses the same function, so quote and payout agree as long as points
            // and rates stay the same.
            r.CreditsToETH = Payout(config, a.points, Currency::ETH);
            r.CreditsToUSDT = Payout(config, a.points, Currency::USDT);
            r.CreditsToBTC = Payout(config, a.points, Currency::BTC);
            r.CreditsToUSDPaypal = Payout(config, a.points, Currency::USD);
            r.isBlockchainAvailable = ConfigFlag(config, "Withdraw.BlockchainAvailable");
            r.isPaypalAvailable = ConfigFlag(config, "Withdraw.PaypalAvailable");
            r.isCoinbaseAvailable = ConfigFlag(config, "Withdraw.CoinbaseAvailable");
            return ServiceReply{ToJson(r)};
        });
    }

    static WithdrawPendingDTO PendingOf(const SqlRow& r) {
        // id, points, currency, withdraw_type, destination, estimated, transaction_id, created_ms
        WithdrawPendingDTO p;
        // The indexes follow PENDING_COLUMNS, so a change of one needs the other.
        p.TotalCredits = ClampInt(r.Int(1));
        p.Type = r.Text(2);
        p.WithdrawType = r.Text(3);
        p.WalletAddressOrEmail = r.Text(4);
        // An estimate that does not parse is shown as zero instead of failing the reply.
        p.EstimatedCost = Decimal::Parse(r.Text(5)).value_or(Decimal());
        p.TransactionID = r.Text(6);
        p.Date = FormatDate(r.Int(7));
        p.isVerified = true;
        p.FlagMessage = "";
        p.ErrorMessage = "";
        return p;
    }

    // Every query whose row goes to PendingOf has to select exactly this list.
    static constexpr const char* PENDING_COLUMNS =
        "id, points, currency, withdraw_type, destination, estimated, transaction_id, created_ms";

    ServiceReply RequestWithdraw(const ServiceCall& call) {
        std::optional<RequestWithdrawData> data = ParseJson<RequestWithdrawData>(call.body);
        if (!data) throw Refusal{failure::INVALID_REQUEST};
        const std::optional<Currency> currency = ParseCurrency(data->Currency.value_or(""));
        const std::optional<WithdrawType> type = ParseWithdrawType(data->WithdrawType.value_or(""));
        if (!currency || !type) throw Refusal{failure::INVALID_REQUEST};
        // Each method pays only its own currencies: ETH and USDT on the blockchain, BTC through
        // Coinbase, USD through PayPal. BTC with Blockchain, for example, is refused.
        const bool pairs = (*type == WithdrawType::Blockchain && (*currency == Currency::ETH || *currency == Currency::USDT)) ||
                           (*type == WithdrawType::Coinbase && *currency == Currency::BTC) ||
                           (*type == WithdrawType::PayPal && *currency == Currency::USD);
        if (!pairs) throw Refusal{failure::INVALID_REQUEST};
        const std::string destination = data->WalletAddressOrEmail.value_or("");
        // A blockchain payment needs a wallet address, the other two an e-mail address.
        const bool destinationOk = *type == WithdrawType::Blockchain ? StringUtils::IsValidERC20Wallet(destination)
                                                                      : StringUtils::IsValidEmail(destination);
        if (!destinationOk) throw Refusal{failure::WITHDRAW_ERROR_INVALIDDESTINATION};
        try {
            return db.Transaction([&](SqlConnection& c) {
                const Account a = SessionAccount(c, call);
                const auto config = WithdrawConfig(c);
                const char* flag = *type == WithdrawType::Blockchain ? "Withdraw.BlockchainAvailable"
                                   : *type == WithdrawType::Coinbase ? "Withdraw.CoinbaseAvailable"
                                                                     : "Withdraw.PaypalAvailable";
                if (!ConfigFlag(config, flag)) throw Refusal{failure::WITHDRAW_ERROR_UNAVAILABLE};
                const bool linked = (a.googleId && !a.googleId->empty()) || (a.facebookId && !a.facebookId->empty());
                // A confirmed address is enough. Without one, an account made by e-mail may pass
                // through a linked Google or Facebook identity; an account made through a provider
                // may not, although it has such an identity too.
                if (!a.emailConfirmed && !(a.provider == "email" && linked)) throw Refusal{failure::WITHDRAW_ACCOUNT_NOTVERIFIED};
                // One pending withdrawal per account and also per destination, so several accounts
                // cannot queue for one wallet together. The lowercase form makes spellings of one
                // address equal.
                if (c.QueryOne("SELECT 1 FROM withdrawals WHERE status = 'pending' AND (account_id = ? OR destination_lower = ?)",
                               {a.id, Lower(destination)}))
                    throw Refusal{failure::WITHDRAW_ERROR_ALREADYTOTHATWALLET};
                const std::int64_t minimum = ConfigDecimal(config, "Withdraw.MinPoints").ToInt64().value_or(0);
                // The first condition still refuses an empty balance if the minimum comes out as
                // 0.
                if (a.points <= 0 || a.points < minimum) throw Refusal{failure::WITHDRAW_ERROR_NOFUNDS};
                // Fixed now and stored as the estimate, so later changes of the rates do not alter
                // it.
                const Decimal payout = Payout(config, a.points, *currency);
                c.Execute("INSERT INTO withdrawals (account_id, points, currency, withdraw_type, destination, destination_lower, "
                          "status, estimated, created_ms) VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, ?)",
                          {a.id, a.points, std::string(ToString(*currency)), std::string(ToString(*type)), destination,
                           Lower(destination), payout.ToString(), Now()});
                // The whole balance moves into the withdrawal in one transaction. Setting 0
                // instead of subtracting relies on the lock that SessionAccount took, so that no
                // points arrive between the read and this line.
                c.Execute("UPDATE accounts SET points = 0 WHERE id = ?", {a.id});
                RequestWithdrawResponse r;
                r.Succeeded = true;
                r.ErrorMessage = "";
                // Read back to get the generated id and defaults. The condition finds a single
                // row, since the check above allows no second pending one for the account.
                r.withdrawData = PendingOf(*c.QueryOne(std::string("SELECT ") + PENDING_COLUMNS +
                                                           " FROM withdrawals WHERE account_id = ? AND status = 'pending'",
                                                       {a.id}));
                return ServiceReply{ToJson(r)};
            });
        } catch (const SqlError& e) {
            if (e.kind() == SqlError::Kind::UniqueViolation) throw Refusal{failure::WITHDRAW_ERROR_ALREADYTOTHATWALLET};
            throw;
        }
    }

    ServiceReply PendingWithdraw(const ServiceCall& call) {
        return db.WithConnection([&](SqlConnection& c) {
            const Account a = SessionAccount(c, call, false);
            PendingWithdrawResponse r;
            // Without a pending withdrawal the reply goes out with its default values, and no
            // failure code is thrown.
            if (std::optional<SqlRow> row = c.QueryOne(
                    std::string("SELECT ") + PENDING_COLUMNS + " FROM withdrawals WHERE account_id = ? AND status = 'pending'", {a.id})) {
                r.Succeeded = true;
                r.pendingWithdraw = PendingOf(*row);
            }
            return ServiceReply{ToJson(r)};
        });
    }

    // Newest first; `page` (from 0) and `pageSize` (1 to 100, default 100) page through it.
    ServiceReply WithdrawHistory(const ServiceCall& call, bool countOnly) {
        return db.WithConnection([&](SqlConnection& c) {
            const Account a = SessionAccount(c, call, false);
            WithdrawHistoryResponse r;
            r.Succeeded = true;
            // Pending withdrawals are left out of both the count and the list; PendingWithdraw
            // reports them.
            r.TotalWithdraws = ClampInt(
                c.QueryOne("SELECT COUNT(*) FROM withdrawals WHERE account_id = ? AND status <> 'pending'", {a.id})->Int(0));
            if (countOnly) return ServiceReply{ToJson(r)};
            std::int64_t page = 0, size = 100;
            // Bad values fall back to the defaults instead of failing: page "-3" becomes 0, and a
            // size of 0 or 500 becomes 100. Page 2 with size 20 skips 40 rows.
            if (!ParseInt(call.Param("page"), page) || page < 0) page = 0;
            if (!ParseInt(call.Param("pageSize"), size) || size < 1 || size > 100) size = 100;
            std::vector<WithdrawData> list;
            for (const SqlRow& row : c.Query("SELECT points, withdraw_type, status, destination, transaction_id, created_ms, currency, "
                                             "payout, estimated FROM withdrawals WHERE account_id = ? AND status <> 'pending' "
                                             "ORDER BY id DESC LIMIT ? OFFSET ?",
                                             {a.id, size, page * size})) {
                WithdrawData w;
                w.AmountCredits = ClampInt(row.Int(0));
                w.WithdrawType = row.Text(1);
                w.isSucceded = row.Text(2) == "completed";
                w.WalletAddressOrEmail = row.Text(3);
                w.TransactionID = row.Text(4);
                w.Date = FormatDate(row.Int(5));
                w.Type = row.Text(6);
                // The recorded payout if there is one, otherwise the estimate from the time of the
                // request.
                w.Payout = Decimal::Parse(row[7].value_or(row.Text(8))).value_or(Decimal());
                list.push_back(std::move(w));
            }
            r.Withdraws = std::move(list);
            return ServiceReply{ToJson(r)};
        });
    }

    // ---- dispatch ----

    using Handler = std::function<ServiceReply(const ServiceCall&)>;
    // The keys are views into the route paths, which must therefore outlive this map. It is filled
    // by BindRoutes before the first call and only read afterwards, so Dispatch takes no lock.
    std::map<std::string_view, Handler> handlers;

    // emplace keeps the first handler of a path; binding the same path again has no effect.
    void Bind(const Route& route, Handler handler) { handlers.emplace(route.path, std::move(handler)); }

    // Every route of the table has its handler here; a route without one stops the server at start.
    void BindRoutes() {
        Bind(routes::ServerStatus, [this](const ServiceCall& c) { return Status(c); });
        Bind(routes::AllGames, [this](const ServiceCall&) { return AllGames(); });
        Bind(routes::CreateAccountWithEmail, [this](const ServiceCall& c) { return CreateAccountWithEmail(c); });
        Bind(routes::LoginEmail, [this](const ServiceCall& c) { return LoginEmail(c); });
        Bind(routes::Login, [this](const ServiceCall& c) { return LoginProvider(c); });
        Bind(routes::LinkProvider, [this](const ServiceCall& c) { return LinkProvider(c); });
        Bind(routes::RequestPasswordReset, [this](const ServiceCall& c) { return RequestPasswordReset(c); });
        Bind(routes::RequestEmailVerification, [this](const ServiceCall& c) { return RequestEmailVerification(c); });
        Bind(routes::VerifyAccount, [this](const ServiceCall& c) { return VerifyAccount(c); });
        Bind(routes::SignOut, [this](const ServiceCall& c) { return SignOut(c); });
        Bind(routes::SetUsername, [this](const ServiceCall& c) { return SetUsername(c); });
        Bind(routes::SetReferral, [this](const ServiceCall& c) { return SetReferral(c); });
        // Awards and offline syncs share one handler; the flag selects the limits and how energy
        // is counted.
        Bind(routes::RegisterPoints, [this](const ServiceCall& c) { return SubmitPoints(c, false); });
        Bind(routes::SyncOfflinePoints, [this](const ServiceCall& c) { return SubmitPoints(c, true); });
        Bind(routes::RequestWithdraw, [this](const ServiceCall& c) { return RequestWithdraw(c); });
        Bind(routes::WithdrawPriceQuotes, [this](const ServiceCall& c) { return PriceQuotes(c); });
        Bind(routes::UserPendingWithdraw, [this](const ServiceCall& c) { return PendingWithdraw(c); });
        Bind(routes::WithdrawHistory, [this](const ServiceCall& c) { return WithdrawHistory(c, false); });
        Bind(routes::WithdrawHistoryCount, [this](const ServiceCall& c) { return WithdrawHistory(c, true); });
        for (const Route& r : routes::ALL)
            if (!handlers.count(r.path)) throw std::logic_error("the route " + std::string(r.path) + " has no handler");
    }

    ServiceReply Dispatch(const ServiceCall& call) {
        const Route* route = FindRoute(call.path);
        // A known path with the wrong method is answered just like an unknown path.
        if (!route || !route->Accepts(call.method)) {
            ServiceReply r{FailureReply(call.path, failure::NOT_FOUND)};
            r.status = 404;
            return r;
        }
        return handlers.at(route->path)(call);
    }
};

GameService::GameService(Database& db, ServiceOptions options) : impl_(std::make_shared<Impl>(db, std::move(options))) {
    // The handlers capture the address of the Impl, so they are bound once it stands in its final
    // place on the heap; the Impl must not be copied or moved after this.
    impl_->BindRoutes();
}

ServiceReply GameService::Handle(const ServiceCall& call) {
    try {
        // Exceptions other than Refusal, such as database errors or unreadable settings, are left
        // to the caller.
        return impl_->Dispatch(call);
    } catch (const Refusal& r) {
        return ServiceReply{FailureReply(call.path, r.code)};
    }
}

namespace {

// Inserts both texts without escaping, so callers may pass only fixed text and tokens that
// LooksLikeToken has accepted.
std::string Html(const std::string& title, const std::string& content) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
           "<title>" + title + "</title></head><body><h1>" + title + "</h1>" + content + "</body></html>";
}

// Tokens are URL-safe Base64; anything else cannot be one and is never echoed into the page.
bool LooksLikeToken(const std::string& token) {
    if (token.empty() || token.size() > 128) return false;
    // The cast matters: isalnum is undefined for the negative values that a plain char may have.
    for (char ch : token)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_')) return false;
    return true;
}

std::string ResetForm(const std::string& token) {
    const std::string minLength = std::to_string(GameRules::PASSWORD_MIN_LENGTH);
    // The token goes into the attribute unescaped, so it must have passed LooksLikeToken. The
    // action lacks the first character of RESET_PAGE, which makes it relative to the page's own
    // address.
    return "<form method=\"post\" action=\"" + std::string(routes::RESET_PAGE.substr(1)) + "\"><input type=\"hidden\" name=\"token\" value=\"" + token +
           "\"><p><label>New password (at least " + minLength + " characters)<br><input type=\"password\" name=\"password\" "
           "minlength=\"" + minLength + "\" required></label></p><p><label>Repeat it<br><input type=\"password\" name=\"repeat\" "
           "minlength=\"" + minLength + "\" required></label></p><p><button type=\"submit\">Set password</button></p></form>";
}

} // namespace

std::string GameService::ResetPage(const std::string& token) {
    // Tests just the form of the token and does not ask the database. An expired or used link
    // still shows the form, and the user learns of it on submitting.
    if (!LooksLikeToken(token)) return Html("Password reset", "<p>This link is not valid.</p>");
    return Html("Choose a new password", ResetForm(token));
}

std::string GameService::ResetSubmit(const std::string& token, const std::string& password, const std::string& repeat) {
    Impl& impl = *impl_;
    if (!LooksLikeToken(token)) return Html("Password reset", "<p>This link is not valid.</p>");
    // The browser's minlength can be bypassed, so the rules are applied again here. On this error
    // and the next one the form comes back with the same token, which is still unused.
    if (!Crypto::IsValidUtf8(password) || !StringUtils::isValidPassword(password))
        return Html("Choose a new password", "<p>The password must have at least " + std::to_string(GameRules::PASSWORD_MIN_LENGTH) + " characters.</p>" + ResetForm(token));
    if (password != repeat) return Html("Choose a new password", "<p>The two passwords differ.</p>" + ResetForm(token));
    // Hashed before the transaction, so the slow work holds no lock on the token.
    const std::string hash = Passwords::Hash(password, impl.options.passwordCost);
    const bool done = impl.db.Transaction([&](SqlConnection& c) {
        std::optional<SqlRow> row = c.QueryOne(
            std::string("SELECT account_id, expires_ms, used FROM reset_tokens WHERE token_hash = ?") + c.ForUpdate(),
            {Secrets::Sha256Hex(token)});
        // An unknown, a used and an expired token end in the same page.
        if (!row || row->Int(2) != 0 || row->Int(1) < impl.Now()) return false;
        // Marked in the same transaction that sets the password, with the row locked where the
        // database supports it, so one link changes the password once.
        c.Execute("UPDATE reset_tokens SET used = 1 WHERE token_hash = ?", {Secrets::Sha256Hex(token)});
        // A new password ends every session of the account.
        c.Execute("UPDATE accounts SET password_hash = ?, session_generation = session_generation + 1 WHERE id = ?",
                  {hash, row->Int(0)});
        // and every count of wrong passwords: whoever guessed has nothing left to guess at.
        SignInLimits::Forget(c, row->Int(0));
        return true;
    });
    if (!done) return Html("Password reset", "<p>This link has expired or was already used. Ask the game for a new one.</p>");
    return Html("Password changed", "<p>Your new password is set. Sign in with it in the game.</p>");
}

} // namespace skewer::backend
