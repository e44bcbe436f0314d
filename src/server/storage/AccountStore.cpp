/*
 * Reads and writes account rows, and the reset tokens and verification codes tied to them, as
 * parameterised SQL on a connection the caller passes in. Lookups go through Find and the two
 * inserts through Returned; both select one fixed column list, which FromRow decodes by position.
 * The class keeps no state and opens no transaction, so row locks and multi-statement changes hold
 * together only inside a transaction of the caller. The plain updates do not check whether a row
 * matched: an unknown id passes silently.
 */
#include "server/storage/AccountStore.hpp"

#include <stdexcept>
#include <string_view>

#include "server/storage/Text.hpp"

namespace skewer::backend {

namespace {

// The order is a contract with FromRow, which reads by index, and the count must equal
// COLUMN_COUNT. Columns splits on a comma and one space, so each piece of the literal that another
// follows has to end with both.
const char* const ACCOUNT_COLUMNS =
    "id, email, password_hash, provider, google_id, facebook_id, apple_id, username, invited_by, referrals, points, "
    "ads_watched, banned, email_confirmed, first_name, last_name, last_ad_ms, ping_ms, session_generation, "
    "guest_points_synced";

} // namespace

// Indexes count from the start of the row, so a joined statement must select these columns first.
// Fields read with r[i] stay optional and keep NULL apart from an empty string, while Int turns
// NULL into 0.
Account AccountStore::FromRow(const SqlRow& r) {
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

// Prefixes each name in turn: alias "a" gives "a.id, a.email, ..." down to
// "a.guest_points_synced".
std::string AccountStore::Columns(const std::string& alias) {
    std::string out;
    for (std::string_view rest = ACCOUNT_COLUMNS; !rest.empty();) {
        const std::size_t comma = rest.find(", ");
        out += (out.empty() ? "" : ", ") + alias + "." + std::string(rest.substr(0, comma));
        // After the last name find returns npos: the substr above then took the whole remainder,
        // and the empty view set here ends the loop.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
    return out;
}

namespace {

// `where` is pasted into the statement, so it must be text built in this file; values from outside
// go through `params`.
std::optional<Account> Find(SqlConnection& c, const std::string& where, const SqlParams& params, bool lock) {
    std::string sql = std::string("SELECT ") + ACCOUNT_COLUMNS + " FROM accounts WHERE " + where;
    if (lock) sql += c.ForUpdate();
    std::optional<SqlRow> row = c.QueryOne(sql, params);
    if (!row) return std::nullopt;
    return AccountStore::FromRow(*row);
}

// The column of a provider's ids; the names are fixed here, never taken from a request.
std::string IdColumn(const std::string& provider) {
    if (provider == "google") return "google_id";
    if (provider == "facebook") return "facebook_id";
    // "apple" and "email" end here too, although accounts has an apple_id column that FromRow
    // reads.
    throw std::logic_error("no id column for the provider " + provider);
}

// The row a write made or changed, from the write itself rather than a second read.
Account Returned(SqlConnection& c, const std::string& write, const SqlParams& params) {
    // RETURNING yields the row as stored, including the generated id and the schema's defaults,
    // such as session_generation 1 and points 0.
    std::optional<SqlRow> row = c.QueryOne(write + " RETURNING " + ACCOUNT_COLUMNS, params);
    if (!row) throw SqlError(SqlError::Kind::Other, "a write of an account changed no row");
    return AccountStore::FromRow(*row);
}

SqlValue OrNull(const std::optional<std::string>& v) { return v ? SqlValue(*v) : SqlValue(nullptr); }

} // namespace

std::optional<Account> AccountStore::ById(SqlConnection& c, std::int64_t id, bool lock) { return Find(c, "id = ?", {id}, lock); }

// Matches only because the inserts store email_lower through the same Lower; a change to that
// function would strand rows already written.
std::optional<Account> AccountStore::ByEmail(SqlConnection& c, const std::string& email, bool lock) {
    return Find(c, "email_lower = ?", {Lower(email)}, lock);
}

std::optional<Account> AccountStore::ByProviderId(SqlConnection& c, const std::string& provider, const std::string& subject,
                                                  bool lock) {
    return Find(c, IdColumn(provider) + " = ?", {subject}, lock);
}

std::optional<Account> AccountStore::ByUsername(SqlConnection& c, const std::string& username, bool lock) {
    return Find(c, "username_lower = ?", {Lower(username)}, lock);
}

// Takes no lock, so the name can be claimed between this answer and SetUsername; the UNIQUE
// constraint on username_lower settles such a race.
bool AccountStore::UsernameTaken(SqlConnection& c, const std::string& username) {
    return c.QueryOne("SELECT 1 FROM accounts WHERE username_lower = ?", {Lower(username)}).has_value();
}

Account AccountStore::CreateWithEmail(SqlConnection& c, const std::string& email, const std::string& passwordHash,
                                      const std::optional<std::string>& notificationToken, std::int64_t nowMs) {
    return Returned(c, "INSERT INTO accounts (email, email_lower, password_hash, provider, notification_token, created_ms) "
                       "VALUES (?, ?, ?, 'email', ?, ?)",
                    {email, Lower(email), passwordHash, OrNull(notificationToken), nowMs});
}

Account AccountStore::CreateWithProvider(SqlConnection& c, const std::string& provider, const std::string& subject,
                                         const std::string& email, bool emailVerified,
                                         const std::optional<std::string>& notificationToken, std::int64_t nowMs) {
    // The subject goes into the column IdColumn picks, and password_hash is not listed, so it
    // stays NULL.
    return Returned(c, "INSERT INTO accounts (email, email_lower, provider, " + IdColumn(provider) +
                           ", email_confirmed, notification_token, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {email, Lower(email), provider, subject, std::int64_t{emailVerified ? 1 : 0}, OrNull(notificationToken), nowMs});
}

void AccountStore::SetNotificationToken(SqlConnection& c, std::int64_t id, const std::string& token) {
    c.Execute("UPDATE accounts SET notification_token = ? WHERE id = ?", {token, id});
}

// Leaves the account's `provider` as it was created. The id columns are UNIQUE, so a subject
// already linked to another account makes the update fail.
void AccountStore::LinkProvider(SqlConnection& c, std::int64_t id, const std::string& provider, const std::string& subject) {
    c.Execute("UPDATE accounts SET " + IdColumn(provider) + " = ? WHERE id = ?", {subject, id});
}

// With generation 3 stored, a call for 3 moves it to 4; repeating that call matches no row, so a
// late sign-out cannot end newer sessions.
void AccountStore::EndSessions(SqlConnection& c, std::int64_t id, std::int64_t generation) {
    c.Execute("UPDATE accounts SET session_generation = session_generation + 1 WHERE id = ? AND session_generation = ?",
              {id, generation});
}

void AccountStore::SetUsername(SqlConnection& c, std::int64_t id, const std::string& username) {
    c.Execute("UPDATE accounts SET username = ?, username_lower = ? WHERE id = ?", {username, Lower(username), id});
}

// invited_by holds a copy of the referrer's name, not an id, so a later rename is not followed.
// Both updates belong in one transaction, and each call adds a referral, even for the same player.
void AccountStore::SetReferrer(SqlConnection& c, std::int64_t id, const Account& referrer) {
    c.Execute("UPDATE accounts SET invited_by = ? WHERE id = ?", {referrer.username.value_or(""), id});
    // Adds in SQL rather than from referrer.referrals, which may be out of date by now.
    c.Execute("UPDATE accounts SET referrals = referrals + 1 WHERE id = ?", {referrer.id});
}

void AccountStore::ConfirmEmail(SqlConnection& c, std::int64_t id) {
    c.Execute("UPDATE accounts SET email_confirmed = 1 WHERE id = ?", {id});
}

// Zeroes whatever the balance is at that moment; a caller that needs the amount must read the row
// locked first, in the same transaction.
void AccountStore::SpendAllPoints(SqlConnection& c, std::int64_t id) { c.Execute("UPDATE accounts SET points = 0 WHERE id = ?", {id}); }

void AccountStore::SetPassword(SqlConnection& c, std::int64_t id, const std::string& passwordHash) {
    c.Execute("UPDATE accounts SET password_hash = ?, session_generation = session_generation + 1 WHERE id = ?",
              {passwordHash, id});
}

void AccountStore::AddResetToken(SqlConnection& c, const std::string& tokenHash, std::int64_t accountId, std::int64_t expiresMs) {
    c.Execute("INSERT INTO reset_tokens (token_hash, account_id, expires_ms) VALUES (?, ?, ?)", {tokenHash, accountId, expiresMs});
}

// The row lock makes two uses of one token take turns, so the second sees used = 1. The mark lasts
// only if the caller's transaction commits.
std::optional<std::int64_t> AccountStore::UseResetToken(SqlConnection& c, const std::string& tokenHash, std::int64_t nowMs) {
    std::optional<SqlRow> row = c.QueryOne(
        std::string("SELECT account_id, expires_ms, used FROM reset_tokens WHERE token_hash = ?") + c.ForUpdate(), {tokenHash});
    // Unknown, used and expired tokens give the same answer. The expiry instant itself still
    // counts: expiresMs 1000 passes at nowMs 1000 and fails at 1001.
    if (!row || row->Int(2) != 0 || row->Int(1) < nowMs) return std::nullopt;
    c.Execute("UPDATE reset_tokens SET used = 1 WHERE token_hash = ?", {tokenHash});
    return row->Int(0);
}

void AccountStore::SetVerificationCode(SqlConnection& c, std::int64_t accountId, const std::string& codeHash,
                                       std::int64_t expiresMs) {
    // account_id is the primary key, so an account has one code at most; `excluded` names the row
    // this insert tried to add.
    c.Execute("INSERT INTO verification_codes (account_id, code_hash, expires_ms, attempts) VALUES (?, ?, ?, 0) "
              "ON CONFLICT (account_id) DO UPDATE SET code_hash = excluded.code_hash, expires_ms = excluded.expires_ms, attempts = 0",
              {accountId, codeHash, expiresMs});
}

// Checks neither expiry nor attempts: both are returned for the caller to judge while the lock
// holds off parallel guesses.
std::optional<AccountStore::VerificationCode> AccountStore::LockVerificationCode(SqlConnection& c, std::int64_t accountId) {
    std::optional<SqlRow> row = c.QueryOne(
        std::string("SELECT code_hash, expires_ms, attempts FROM verification_codes WHERE account_id = ?") + c.ForUpdate(),
        {accountId});
    if (!row) return std::nullopt;
    return VerificationCode{row->Text(0), row->Int(1), row->Int(2)};
}

// A transaction that ends in an exception is rolled back and this count with it, so a wrong code
// must be reported without throwing out of the transaction.
void AccountStore::CountWrongCode(SqlConnection& c, std::int64_t accountId) {
    c.Execute("UPDATE verification_codes SET attempts = attempts + 1 WHERE account_id = ?", {accountId});
}

void AccountStore::DeleteVerificationCode(SqlConnection& c, std::int64_t accountId) {
    c.Execute("DELETE FROM verification_codes WHERE account_id = ?", {accountId});
}

} // namespace skewer::backend
