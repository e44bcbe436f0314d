/*
 * Carries out the operators' reads and changes on the database and returns the results as JSON. A
 * change made for an operator checks its arguments, then in one transaction looks up the old
 * state, writes the new one and adds an audit_log row, so that the change and its record stand or
 * fall together. Refused input leaves as an OperationError, and throwing one inside the
 * transaction abandons the change. Rows are read by position, so each column list and its JSON
 * helper must change together. The settings history is the audit log filtered by action, and the
 * dashboard combines live tables with the hourly rows in statistics.
 */
#include "server/console/Operations.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "protocol/CatalogueRecords.hpp"
#include "server/Secrets.hpp"
#include "server/storage/ServerStore.hpp"
#include "protocol/GameSettingsDTO.hpp"
#include "types/Decimal.hpp"
#include "types/Url.hpp"

namespace skewer::backend {

namespace {

constexpr std::int64_t HOUR_MS = 3'600'000;
constexpr std::int64_t DAY_MS = 24 * HOUR_MS;

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

Json Nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
// Without the IsNull test a missing value could not be told from a real 0 in the JSON; a pending
// cash-out's finishedMs is such a case.
Json NullableInt(const SqlRow& r, std::size_t i) { return r.IsNull(i) ? Json(nullptr) : Json(r.Int(i)); }

// Accepts digits, with one leading minus if allowed. The limit of 18 characters guarantees that
// std::stoll cannot overflow on accepted text: the largest value is 999999999999999999, below the
// 64-bit maximum of about 9.22e18. Empty text and a lone "-" are refused because no digit is left
// after the sign.
bool IsWholeNumber(const std::string& text, bool allowMinus) {
    std::size_t i = allowMinus && !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() <= i || text.size() > 18) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// AccountJson reads these columns by index, so the order is part of the contract: add a column at
// the end and give it the next index there, or every later field shifts.
const char* const ACCOUNT_COLUMNS =
    "id, email, provider, username, points, email_confirmed, banned, invited_by, referrals, google_id, facebook_id, created_ms, "
    "ping_ms, session_generation, ads_watched";

Json AccountJson(const SqlRow& r) {
    Json line = Json::object();
    line["id"] = r.Int(0);
    line["email"] = r.Text(1);
    line["provider"] = r.Text(2);
    line["username"] = Nullable(r[3]);
    line["points"] = r.Int(4);
    line["emailConfirmed"] = r.Int(5) != 0;
    line["banned"] = r.Int(6) != 0;
    line["invitedBy"] = Nullable(r[7]);
    line["referrals"] = r.Int(8);
    // Only whether a Google or Facebook id is present goes out, not the id itself.
    line["googleLinked"] = !r.IsNull(9);
    line["facebookLinked"] = !r.IsNull(10);
    line["createdMs"] = r.Int(11);
    line["lastSeenMs"] = r.Int(12);
    line["sessionGeneration"] = r.Int(13);
    line["adsWatched"] = r.Int(14);
    return line;
}

// The prefixes w and a must match the aliases in each query that uses this list, which joins
// withdrawals w to accounts a for the e-mail. WithdrawalJson depends on the order.
const char* const WITHDRAWAL_COLUMNS =
    "w.id, a.email, w.points, w.currency, w.withdraw_type, w.destination, w.status, w.estimated, w.payout, w.transaction_id, "
    "w.reason, w.created_ms, w.finished_ms, w.finished_by, w.account_id";

Json WithdrawalJson(const SqlRow& r) {
    Json line = Json::object();
    line["id"] = r.Int(0);
    line["email"] = r.Text(1);
    line["points"] = r.Int(2);
    line["currency"] = r.Text(3);
    line["type"] = r.Text(4);
    line["destination"] = r.Text(5);
    line["status"] = r.Text(6);
    line["estimated"] = r.Text(7);
    line["payout"] = Nullable(r[8]);
    line["transactionId"] = Nullable(r[9]);
    line["reason"] = Nullable(r[10]);
    line["createdMs"] = r.Int(11);
    line["finishedMs"] = NullableInt(r, 12);
    line["finishedBy"] = Nullable(r[13]);
    line["accountId"] = r.Int(14);
    return line;
}

// The last column comes from a LEFT JOIN on game_icons, so it is NULL exactly when the game has no
// icon row; GameJson turns that into the icon flag without loading the picture.
const char* const GAME_COLUMNS = "g.game_id, g.store_id, g.name, g.featured, g.position, i.updated_ms";

Json GameJson(const SqlRow& r) {
    Json line = Json::object();
    line["game"] = r.Text(0);
    line["store"] = r.Text(1);
    line["name"] = r.Text(2);
    line["featured"] = r.Int(3) != 0;
    line["position"] = r.Int(4);
    line["icon"] = !r.IsNull(5);
    return line;
}

// Takes the caller's connection so that, inside a transaction, it sees the rows that transaction
// has already changed. The complete and fail operations call it once before and once after their
// UPDATE to get the two states for the audit log.
std::optional<Json> WithdrawalById(SqlConnection& c, std::int64_t id) {
    std::optional<SqlRow> r = c.QueryOne(
        std::string("SELECT ") + WITHDRAWAL_COLUMNS + " FROM withdrawals w JOIN accounts a ON a.id = w.account_id WHERE w.id = ?", {id});
    if (!r) return std::nullopt;
    return WithdrawalJson(*r);
}

Json AccountById(SqlConnection& c, std::int64_t id) {
    std::optional<SqlRow> r = c.QueryOne(std::string("SELECT ") + ACCOUNT_COLUMNS + " FROM accounts WHERE id = ?", {id});
    // Unlike WithdrawalById, a missing row is an error here, so callers can use the result
    // directly.
    if (!r) throw OperationError("no account " + std::to_string(id));
    return AccountJson(*r);
}

// ---- setting rules ----

// The cash-out rules: what each must be for quotes and requests to work.
enum class RuleKind { PositiveDecimal, WholeAtLeastOne, Flag };
struct WithdrawRule {
    const char* name;
    RuleKind kind;
};
// Also the list of cash-out settings that may be changed at all: SetSetting refuses a "Withdraw."
// key that is not in it. A new rule needs an entry here and a row in server_config, since
// SetSetting updates existing rows and does not insert.
constexpr WithdrawRule WITHDRAW_RULES[] = {
    {"Withdraw.PointsPerUSD", RuleKind::PositiveDecimal}, {"Withdraw.USDPerETH", RuleKind::PositiveDecimal},
    {"Withdraw.USDPerBTC", RuleKind::PositiveDecimal},    {"Withdraw.USDPerUSDT", RuleKind::PositiveDecimal},
    {"Withdraw.MinPoints", RuleKind::WholeAtLeastOne},    {"Withdraw.BlockchainAvailable", RuleKind::Flag},
    {"Withdraw.PaypalAvailable", RuleKind::Flag},         {"Withdraw.CoinbaseAvailable", RuleKind::Flag},
};

// Returns an empty string when the value fits and the message for the operator when it does not.
std::string CheckWithdrawRule(const WithdrawRule& rule, const std::string& value) {
    switch (rule.kind) {
        case RuleKind::PositiveDecimal: {
            const std::optional<Decimal> d = Decimal::Parse(value);
            // Zero is refused along with negative numbers and text that does not parse, so "0"
            // fails for an exchange rate.
            if (!d || !(*d > Decimal(0))) return std::string(rule.name) + " must be a number above 0, not \"" + value + "\"";
            return {};
        }
        case RuleKind::WholeAtLeastOne:
            // IsWholeNumber has to come first: it keeps std::stoll from throwing on text or
            // overflow, and the short circuit skips the conversion when it fails.
            if (!IsWholeNumber(value, false) || std::stoll(value) < 1)
                return std::string(rule.name) + " must be a whole number of at least 1, not \"" + value + "\"";
            return {};
        case RuleKind::Flag:
            if (value != "true" && value != "false") return std::string(rule.name) + " must be true or false, not \"" + value + "\"";
            return {};
    }
    return {};
}

// The game settings' fields: their JSON type and the least value that keeps the game working.
enum class FieldKind { Flag, Whole, Number, Decimal, WholeList };
// One settable field of a game's settings body. The name is the JSON key as stored, and the kind
// picks the branch of ReadField that parses the value.
struct FieldRule {
    const char* name;
    FieldKind kind;
    double minimum;  // inclusive
    bool aboveMinimum;  // strictly above instead
};
// Fields outside this table cannot be set through SetSetting. "Version" is absent because
// SetSetting raises it itself with each change.
constexpr FieldRule FIELD_RULES[] = {
    {"Mediation", FieldKind::WholeList, 0, false},
    {"isDisabled", FieldKind::Flag, 0, false},
    {"PointsExchangeRateUSD", FieldKind::Decimal, 0, true},
    {"DefaultECPM", FieldKind::Decimal, 0, false},
    {"MaxAcceptedECPM", FieldKind::Decimal, 0, true},
    {"MinReward", FieldKind::Whole, 0, false},
    {"RewardedAdEarningsToPoints", FieldKind::Number, 0, false},
    {"InterstitialAdEarningsToPoints", FieldKind::Number, 0, false},
    {"MaxPointsPerUpdate", FieldKind::Whole, 1, false},
    {"MaxOfflinePoints", FieldKind::Whole, 0, false},
    {"MaxPendingPoints", FieldKind::Whole, 0, false},
    {"RequiredAndroidVersion", FieldKind::Whole, 0, false},
    {"RequirediOSVersion", FieldKind::Whole, 0, false},
    {"iOSVersionInReview", FieldKind::Whole, 0, false},
};

bool InRange(double v, const FieldRule& rule) { return rule.aboveMinimum ? v > rule.minimum : v >= rule.minimum; }

// Puts the bound into words for the messages, such as "above 0" or "at least 1". The cast drops a
// fraction, which costs nothing while the minimums in the table are whole numbers.
std::string RangeWords(const FieldRule& rule) {
    std::string m = std::to_string(static_cast<long long>(rule.minimum));
    return rule.aboveMinimum ? "above " + m : "at least " + m;
}

// The value as the record stores it, or the reason it does not fit.
std::optional<Json> ReadField(const FieldRule& rule, const std::string& text, std::string& why) {
    const std::string name = rule.name;
    switch (rule.kind) {
        case FieldKind::Flag:
            if (text == "true" || text == "false") return Json(text == "true");
            why = name + " must be true or false, not \"" + text + "\"";
            return std::nullopt;
        case FieldKind::Whole:
            // The order matters: the shape is checked before any conversion, and the 32-bit limits
            // before the field's own range. "3000000000" has the right shape but exceeds
            // 2147483647 and is refused; "-5" converts and then fails InRange, because the
            // minimums of these fields are 0 or 1.
            if (!IsWholeNumber(text, true) || std::stoll(text) > 2147483647LL || std::stoll(text) < -2147483647LL ||
                !InRange(static_cast<double>(std::stoll(text)), rule)) {
                why = name + " must be a whole number " + RangeWords(rule) + ", not \"" + text + "\"";
                return std::nullopt;
            }
            return Json(std::stoll(text));
        case FieldKind::Number: {
            // Decimal::Parse guards the form of the text, since std::stod alone stops at the first
            // character it cannot use and would read "5x" as 5.
            const std::optional<Decimal> d = Decimal::Parse(text);
            double v = 0;
            if (d) {
                try {
                    v = std::stod(text);
                } catch (...) {
                    // std::stod throws when the value does not fit a double. Minus one then fails
                    // InRange, as the fields of this kind have a minimum of 0, so the operator
                    // gets the ordinary message.
                    v = -1;
                }
            }
            if (!d || !std::isfinite(v) || !InRange(v, rule)) {
                why = name + " must be a number " + RangeWords(rule) + ", not \"" + text + "\"";
                return std::nullopt;
            }
            return Json(v);
        }
        case FieldKind::Decimal: {
            const std::optional<Decimal> d = Decimal::Parse(text);
            // The comparison is made on the Decimal itself, without a detour through double. It
            // tests against 0 and not rule.minimum, which agrees with the table as long as the
            // Decimal fields keep a minimum of 0.
            if (!d || (rule.aboveMinimum ? !(*d > Decimal(0)) : d->IsNegative())) {
                why = name + " must be a number " + RangeWords(rule) + ", not \"" + text + "\"";
                return std::nullopt;
            }
            // Kept as the record writes decimals, so that the client reads it back exactly.
            GameSettingsDTO probe;
            // PointsExchangeRateUSD is just a carrier here: whichever Decimal field is being set,
            // its value is put in this member, the record is serialized, and the JSON form of that
            // member is taken out again.
            probe.PointsExchangeRateUSD = *d;
            return Json(ParseJsonValue(ToJson(probe)).value_or(Json::object())["PointsExchangeRateUSD"]);
        }
        case FieldKind::WholeList: {
            const std::optional<Json> list = ParseJsonValue(text);
            bool ok = list && list->is_array();
            // The running ok stops the item checks at the first misfit, and is_number_integer is
            // tested before get, which would throw on a string or an object. An empty list passes;
            // [1,2.5] fails at its second item.
            if (ok)
                for (const Json& item : *list) ok = ok && item.is_number_integer() && item.get<std::int64_t>() >= 0 &&
                                                  item.get<std::int64_t>() <= 1000;
            if (!ok) {
                why = name + " must be a list of whole numbers such as [1,2], not \"" + text + "\"";
                return std::nullopt;
            }
            return *list;
        }
    }
    // Reached for a kind that no case handles; why stays empty then, so a new FieldKind needs its
    // own branch above.
    return std::nullopt;
}

} // namespace

// Adds to the running total of the hour that nowMs falls in, creating the row on first use. The
// division drops the rest of the hour: 7500000 / 3600000 gives 2, so the row is keyed 7200000.
// Passing the caller's connection makes the count part of the caller's transaction. Negative
// amounts are allowed and lower the total.
void CountStatistic(SqlConnection& c, const std::string& name, std::int64_t amount, std::int64_t nowMs) {
    c.Execute("INSERT INTO statistics (hour_ms, name, value) VALUES (?, ?, ?) "
              "ON CONFLICT (hour_ms, name) DO UPDATE SET value = statistics.value + excluded.value",
              {nowMs / HOUR_MS * HOUR_MS, name, amount});
}

namespace {

// The CRC-32 that PNG stores after each chunk, worked out a byte at a time. The table is built on
// the first call and shared afterwards; the language makes that initialization of a local static
// happen once even with several threads.
std::uint32_t Crc32(const unsigned char* data, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Reads four bytes, most significant first; the caller must make sure they exist. Each byte is
// widened to 32 unsigned bits before the shift, because shifting a promoted signed int by 24 could
// reach the sign bit.
std::uint32_t BigEndian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

} // namespace

// Reads the file's structure (signature, every chunk's length and checksum, the header first
// and the end chunk last) without decoding the pixels: the server links no image library, and
// the players' clients decode the icon themselves.
bool CheckPng(const std::string& png, int maxSide, std::string& why) {
    static const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.data());
    // The smallest size that can hold the structure: 8 bytes of signature, 25 for the header chunk
    // (12 of framing plus 13 of data) and 12 for an empty end chunk, 45 in all. Testing the size
    // first keeps std::equal within the buffer.
    if (png.size() < 8 + 25 + 12 || !std::equal(SIGNATURE, SIGNATURE + 8, bytes)) {
        why = "not a PNG picture";
        return false;
    }
    std::size_t at = 8;
    bool first = true, hasData = false;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes must
    // remain before its frame can be read.
    while (at + 12 <= png.size()) {
        const std::uint32_t length = BigEndian(bytes + at);
        // Written as a subtraction because the loop condition guarantees that size - at - 12 does
        // not wrap. After this test the data and its checksum lie inside the buffer, so the reads
        // below need no checks of their own.
        if (length > png.size() - at - 12) break;
        const unsigned char* type = bytes + at + 4;
        const unsigned char* data = type + 4;
        // The checksum covers the type and the data but not the length field, hence the start at
        // type and the 4 extra bytes.
        if (Crc32(type, length + 4) != BigEndian(data + length)) {
            why = "the PNG picture is damaged";
            return false;
        }
        const std::string name(reinterpret_cast<const char*>(type), 4);
        if (first) {
            if (name != "IHDR" || length != 13) break;
            const std::uint32_t width = BigEndian(data), height = BigEndian(data + 4);
            const unsigned depth = data[8], colour = data[9];
            const bool known = (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
                               (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                               ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
            // Leaving the loop while first is still true makes the final message "not a PNG
            // picture"; the same goes for a wrong header chunk above.
            if (!known) break;
            // The size is judged from the header alone, before the rest of the file is walked. A
            // side equal to maxSide is accepted. The message is set here, since falling out of the
            // loop would report something else.
            if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(maxSide) || height > static_cast<std::uint32_t>(maxSide)) {
                why = "the picture is " + std::to_string(width) + "x" + std::to_string(height) + " pixels; at most " + std::to_string(maxSide) +
                      " a side";
                return false;
            }
            first = false;
        } else if (name == "IDAT") {
            hasData = true;
        } else if (name == "IEND") {
            // The end chunk counts if at least one IDAT came before it and it finishes exactly at
            // the end of the file, so bytes appended after the picture make it refused.
            if (hasData && at + 12 + length == png.size()) return true;
            break;
        }
        at += 12 + length;
    }
    // If first is still set the header was not accepted; otherwise the file began as a PNG but
    // broke off, lacked data or had something after its end.
    why = first ? "not a PNG picture" : "the PNG picture is damaged";
    return false;
}

Operations::Operations(Database& db, std::function<std::int64_t()> nowMs) : db_(db), now_(std::move(nowMs)) {}

// Callers pass the connection of their own transaction, so that no change is kept without its
// audit row and no row without its change. A JSON null becomes SQL NULL, which stands for "no
// state", such as the before of a newly added game; the methods that read the log turn it back
// into JSON null.
void Operations::Audit(SqlConnection& c, const Actor& actor, const std::string& action, const std::string& target,
                       const Json& before, const Json& after) {
    c.Execute("INSERT INTO audit_log (at_ms, actor, action, target, before_json, after_json) VALUES (?, ?, ?, ?, ?, ?)",
              {now_(), actor.name, action, target, before.is_null() ? SqlValue(nullptr) : SqlValue(DumpJson(before)),
               after.is_null() ? SqlValue(nullptr) : SqlValue(DumpJson(after))});
}

// ---- operators ----

Json Operations::AddOperator(const std::string& email, const std::string& role, const Actor& actor) {
    if (email.empty() || email.find('@') == std::string::npos || email.size() > 254) throw OperationError("not an e-mail address: " + email);
    if (role != "viewer" && role != "operator") throw OperationError("the role is viewer or operator, not " + role);
    const std::string password = Secrets::RandomToken(15);
    // Hashed before the transaction starts, so the deliberately slow argon2id work does not hold a
    // transaction open.
    const std::string hash = Passwords::Hash(password, PasswordCost{});
    try {
        db_.Transaction([&](SqlConnection& c) {
            // The 1 sets must_change for the generated password. Only its hash is stored.
            c.Execute("INSERT INTO operators (email, email_lower, role, password_hash, must_change, created_ms) VALUES (?, ?, ?, ?, 1, ?)",
                      {email, Lower(email), role, hash, now_()});
            Json after = Json::object();
            after["email"] = email;
            after["role"] = role;
            Audit(c, actor, "operators.add", email, nullptr, after);
        });
    } catch (const SqlError& e) {
        // The database's unique constraint decides whether the operator exists already. A SELECT
        // beforehand would leave a gap in which two calls could both find the address free. Other
        // database errors are passed on unchanged.
        if (e.kind() == SqlError::Kind::UniqueViolation) throw OperationError("there is an operator " + email + " already");
        throw;
    }
    Json out = Json::object();
    out["email"] = email;
    out["role"] = role;
    // The plain password is handed back in this result and is left out of the audit entry. Since
    // the table holds just the hash, it cannot be looked up again later.
    out["password"] = password;
    return out;
}

Json Operations::Operators() {
    return db_.WithConnection([&](SqlConnection& c) {
        Json out = Json::array();
        for (const SqlRow& r : c.Query("SELECT id, email, role, created_ms FROM operators ORDER BY id")) {
            Json line = Json::object();
            line["id"] = r.Int(0);
            line["email"] = r.Text(1);
            line["role"] = r.Text(2);
            line["createdMs"] = r.Int(3);
            out.push_back(line);
        }
        return out;
    });
}

// ---- cash-outs ----

Json Operations::Withdrawals(bool pendingOnly, int limit) {
    return db_.WithConnection([&](SqlConnection& c) {
        Json out = Json::array();
        const std::string from = std::string("SELECT ") + WITHDRAWAL_COLUMNS + " FROM withdrawals w JOIN accounts a ON a.id = w.account_id ";
        // The pending queue comes first, oldest first, and ignores the limit, so that no waiting
        // cash-out is hidden. The limit applies to the finished ones, which follow newest first:
        // with 12 pending and a limit of 50 the result has up to 62 entries.
        for (const SqlRow& r : c.Query(from + "WHERE w.status = 'pending' ORDER BY w.id")) out.push_back(WithdrawalJson(r));
        if (!pendingOnly)
            for (const SqlRow& r : c.Query(from + "WHERE w.status <> 'pending' ORDER BY w.id DESC LIMIT ?", {std::int64_t{limit}}))
                out.push_back(WithdrawalJson(r));
        return out;
    });
}

Json Operations::CompleteWithdrawal(std::int64_t id, const std::string& transactionId, const Actor& actor) {
    if (transactionId.empty() || transactionId.size() > 200) throw OperationError("a completed cash-out needs its transaction id");
    return db_.Transaction([&](SqlConnection& c) {
        // The status is read with ForUpdate and tested in the same transaction as the UPDATE, so
        // two operators finishing the same cash-out do not both get past the pending check.
        std::optional<SqlRow> row = c.QueryOne(std::string("SELECT status FROM withdrawals WHERE id = ?") + c.ForUpdate(), {id});
        if (!row) throw OperationError("no withdrawal " + std::to_string(id));
        if (row->Text(0) != "pending") throw OperationError("withdrawal " + std::to_string(id) + " is already " + row->Text(0));
        const Json before = *WithdrawalById(c, id);
        // The payout is taken from the estimate stored with the request, not worked out again from
        // the present rates.
        c.Execute("UPDATE withdrawals SET status = 'completed', transaction_id = ?, payout = estimated, finished_ms = ?, finished_by = ? "
                  "WHERE id = ?",
                  {transactionId, now_(), actor.name, id});
        Json after = *WithdrawalById(c, id);
        Audit(c, actor, "withdrawals.complete", "withdrawal " + std::to_string(id), before, after);
        return after;
    });
}

Json Operations::FailWithdrawal(std::int64_t id, const std::string& reason, const Actor& actor) {
    if (reason.empty() || reason.size() > 500) throw OperationError("a failed cash-out needs a reason");
    return db_.Transaction([&](SqlConnection& c) {
        std::optional<SqlRow> row =
            c.QueryOne(std::string("SELECT account_id, points, status FROM withdrawals WHERE id = ?") + c.ForUpdate(), {id});
        if (!row) throw OperationError("no withdrawal " + std::to_string(id));
        // This check is what keeps the points from being given back twice: once the status is
        // failed or completed, a second call ends here, before either UPDATE.
        if (row->Text(2) != "pending") throw OperationError("withdrawal " + std::to_string(id) + " is already " + row->Text(2));
        const Json before = *WithdrawalById(c, id);
        c.Execute("UPDATE withdrawals SET status = 'failed', reason = ?, payout = '0', finished_ms = ?, finished_by = ? WHERE id = ?",
                  {reason, now_(), actor.name, id});
        // A failed payment gives the points back, in the same transaction.
        c.Execute("UPDATE accounts SET points = points + ? WHERE id = ?", {row->Int(1), row->Int(0)});
        // Read again after the UPDATE, so the audit entry and the answer show the row as stored,
        // with its finish time and reason.
        Json after = *WithdrawalById(c, id);
        Audit(c, actor, "withdrawals.fail", "withdrawal " + std::to_string(id), before, after);
        return after;
    });
}

// ---- players ----

Json Operations::FindPlayers(const std::string& query, int limit) {
    return db_.WithConnection([&](SqlConnection& c) {
        Json out = Json::array();
        // LIKE's own wildcards in the query are taken literally.
        std::string pattern = "%";
        for (char ch : Lower(query)) {
            // The escape character itself is escaped too, to match the ESCAPE clause below. A
            // query of 50%_a becomes the pattern %50\%\_a%, which finds that literal text
            // anywhere. An empty query gives %%, so it lists accounts by id up to the limit.
            if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
            pattern += ch;
        }
        pattern += "%";
        for (const SqlRow& r : c.Query(std::string("SELECT ") + ACCOUNT_COLUMNS +
                                           " FROM accounts WHERE email_lower LIKE ? ESCAPE '\\' OR username_lower LIKE ? ESCAPE '\\' "
                                           "ORDER BY id LIMIT ?",
                                       {pattern, pattern, std::int64_t{limit}}))
            out.push_back(AccountJson(r));
        return out;
    });
}

std::int64_t Operations::AccountId(const std::string& emailOrId) {
    return db_.WithConnection([&](SqlConnection& c) {
        // Text made of digits alone is taken as an id and anything else as an e-mail address,
        // compared in lower case with email_lower. Digits longer than 18 characters fail
        // IsWholeNumber and go to the e-mail lookup, so std::stoll cannot overflow.
        std::optional<SqlRow> r = IsWholeNumber(emailOrId, false)
                                      ? c.QueryOne("SELECT id FROM accounts WHERE id = ?", {std::stoll(emailOrId)})
                                      : c.QueryOne("SELECT id FROM accounts WHERE email_lower = ?", {Lower(emailOrId)});
        if (!r) throw OperationError("no account for " + emailOrId);
        return r->Int(0);
    });
}

Json Operations::Player(const std::string& emailOrId) {
    // The id is resolved before the second WithConnection starts, so the two are not nested. An
    // account that disappears in between is still reported, by AccountById.
    const std::int64_t id = AccountId(emailOrId);
    return db_.WithConnection([&](SqlConnection& c) {
        Json line = AccountById(c, id);
        Json games = Json::array();
        for (const SqlRow& g : c.Query("SELECT game_id, energy, recharge_ms, points_height FROM game_data WHERE account_id = ? ORDER BY game_id",
                                       {id})) {
            Json gl = Json::object();
            gl["game"] = g.Text(0);
            gl["energy"] = g.Int(1);
            gl["rechargeMs"] = g.Int(2);
            gl["pointsHeight"] = g.Int(3);
            games.push_back(gl);
        }
        line["games"] = games;
        Json submissions = Json::array();
        // Just the latest 50 submissions are shown, while the games and cash-outs are listed in
        // full.
        for (const SqlRow& s : c.Query("SELECT sync_guid, points, created_ms FROM submissions WHERE account_id = ? ORDER BY created_ms DESC LIMIT 50",
                                       {id})) {
            Json sl = Json::object();
            sl["syncGuid"] = s.Text(0);
            sl["points"] = s.Int(1);
            sl["createdMs"] = s.Int(2);
            submissions.push_back(sl);
        }
        line["submissions"] = submissions;
        Json withdrawals = Json::array();
        for (const SqlRow& w : c.Query(std::string("SELECT ") + WITHDRAWAL_COLUMNS +
                                           " FROM withdrawals w JOIN accounts a ON a.id = w.account_id WHERE w.account_id = ? ORDER BY w.id DESC",
                                       {id}))
            withdrawals.push_back(WithdrawalJson(w));
        line["withdrawals"] = withdrawals;
        // Sessions are signed cookies of the account's session generation: what there is to see
        // is that generation (a ban or a password change moves it on) and when one last came.
        Json sessions = Json::object();
        sessions["generation"] = line["sessionGeneration"];
        sessions["lastSeenMs"] = line["lastSeenMs"];
        line["sessions"] = sessions;
        return line;
    });
}

Json Operations::SetBanned(std::int64_t accountId, bool banned, const std::string& reason, const Actor& actor) {
    if (banned && reason.empty()) throw OperationError("a ban needs a reason");
    return db_.Transaction([&](SqlConnection& c) {
        // Reading the row with ForUpdate before taking the before state keeps that state true
        // until the UPDATE; it also gives the missing account its own error.
        if (!c.QueryOne(std::string("SELECT id FROM accounts WHERE id = ?") + c.ForUpdate(), {accountId}))
            throw OperationError("no account " + std::to_string(accountId));
        const Json before = AccountById(c, accountId);
        // A ban raises the session generation, which ends the sessions signed with the old one.
        // Lifting the ban leaves the generation alone: an account banned at generation 4 goes to 5
        // and stays there, so the player has to sign in again.
        if (banned)
            c.Execute("UPDATE accounts SET banned = 1, session_generation = session_generation + 1 WHERE id = ?", {accountId});
        else
            c.Execute("UPDATE accounts SET banned = 0 WHERE id = ?", {accountId});
        Json after = AccountById(c, accountId);
        // The log gets the banned flag and the reason instead of the whole account, while the
        // caller receives the full account. A reason is optional when a ban is lifted and is
        // recorded if given.
        Json beforeShort = Json::object(), afterShort = Json::object();
        beforeShort["banned"] = before["banned"];
        afterShort["banned"] = after["banned"];
        if (!reason.empty()) afterShort["reason"] = reason;
        Audit(c, actor, banned ? "players.ban" : "players.unban", before["email"].get<std::string>(), beforeShort, afterShort);
        return after;
    });
}

Json Operations::CorrectPoints(std::int64_t accountId, std::int64_t delta, const std::string& reason, const Actor& actor) {
    if (delta == 0) throw OperationError("a correction of 0 points changes nothing");
    // Bounding the correction to a million million either way keeps the sum with a realistic
    // balance far from 64-bit overflow.
    if (delta > 1'000'000'000'000LL || delta < -1'000'000'000'000LL) throw OperationError("the correction is out of range");
    if (reason.empty() || reason.size() > 500) throw OperationError("a points correction needs a reason");
    return db_.Transaction([&](SqlConnection& c) {
        std::optional<SqlRow> row = c.QueryOne(std::string("SELECT points, email FROM accounts WHERE id = ?") + c.ForUpdate(), {accountId});
        if (!row) throw OperationError("no account " + std::to_string(accountId));
        const std::int64_t points = row->Int(0);
        // The balance may reach 0 but not pass it: with 300 points a delta of -300 is accepted and
        // -301 is refused. The row was read with ForUpdate, so the balance tested here is the one
        // the UPDATE adds to.
        if (points + delta < 0)
            throw OperationError("the player holds " + std::to_string(points) + " points; a correction cannot go below 0");
        c.Execute("UPDATE accounts SET points = points + ? WHERE id = ?", {delta, accountId});
        // Counted inside the same transaction, with its sign, so corrections of +500 and -200 in
        // one hour leave 300 in the statistic.
        CountStatistic(c, "points_corrected", delta, now_());
        Json before = Json::object(), after = Json::object();
        // The new balance can be computed instead of read back because the row has been held since
        // it was read.
        before["points"] = points;
        after["points"] = points + delta;
        after["delta"] = delta;
        after["reason"] = reason;
        Audit(c, actor, "players.correct_points", row->Text(1), before, after);
        return AccountById(c, accountId);
    });
}

// ---- settings ----

Json Operations::Settings() {
    return db_.WithConnection([&](SqlConnection& c) {
        Json out = Json::object();
        Json games = Json::array();
        for (const SqlRow& r : c.Query("SELECT game_id, version, body FROM game_settings ORDER BY game_id")) {
            Json line = Json::object();
            line["game"] = r.Text(0);
            line["version"] = r.Int(1);
            // A body that does not parse is shown as JSON null, so one bad row does not keep the
            // other games from being listed.
            line["settings"] = ParseJsonValue(r.Text(2)).value_or(Json());
            games.push_back(line);
        }
        out["games"] = games;
        Json rules = Json::object();
        for (const SqlRow& r : c.Query("SELECT name, value FROM server_config WHERE name LIKE 'Withdraw.%' ORDER BY name"))
            rules[r.Text(0)] = r.Text(1);
        out["withdraw"] = rules;
        return out;
    });
}

// Serves two stores. A key starting with "Withdraw." (in exactly that case) is a server-wide row
// in server_config and gameId is ignored; any other key is a field inside one game's JSON body in
// game_settings. The value is validated against the rule tables before a transaction is opened.
Json Operations::SetSetting(const std::string& key, const std::string& value, const std::string& gameId, const Actor& actor) {
    if (key.rfind("Withdraw.", 0) == 0) {
        const WithdrawRule* rule = nullptr;
        for (const WithdrawRule& r : WITHDRAW_RULES)
            if (key == r.name) rule = &r;
        if (!rule) throw OperationError("unknown setting: " + key);
        if (std::string why = CheckWithdrawRule(*rule, value); !why.empty()) throw OperationError(why);
        return db_.Transaction([&](SqlConnection& c) {
            std::optional<SqlRow> row = c.QueryOne(std::string("SELECT value FROM server_config WHERE name = ?") + c.ForUpdate(), {key});
            if (!row) throw OperationError("unknown setting: " + key);
            c.Execute("UPDATE server_config SET value = ? WHERE name = ?", {value, key});
            Json line = Json::object();
            line["setting"] = key;
            line["value"] = value;
            // Both values are wrapped as JSON strings, because SettingsHistory and the audit list
            // parse these columns as JSON. Storing the bare text would turn a value that is not
            // itself JSON into null when read.
            Audit(c, actor, "settings.set", key, Json(row->Text(0)), Json(value));
            return line;
        });
    }
    const FieldRule* rule = nullptr;
    // Names match regardless of case, but what follows uses rule->name: a key typed as minreward
    // updates MinReward and does not add a second key to the body.
    for (const FieldRule& r : FIELD_RULES)
        if (Lower(r.name) == Lower(key)) rule = &r;
    if (!rule) throw OperationError("not a settable game setting: " + key);
    std::string why;
    const std::optional<Json> parsed = ReadField(*rule, value, why);
    if (!parsed) throw OperationError(why);
    return db_.Transaction([&](SqlConnection& c) {
        std::optional<SqlRow> row = c.QueryOne(std::string("SELECT version, body FROM game_settings WHERE game_id = ?") + c.ForUpdate(), {gameId});
        if (!row) throw OperationError("unknown game: " + gameId);
        Json body = ParseJsonValue(row->Text(1)).value_or(Json::object());
        // The old value is copied before the assignment below. The contains test keeps body[...]
        // from adding an empty entry while merely looking, and a field not set before is logged as
        // null.
        const Json before = body.contains(rule->name) ? body[rule->name] : Json(nullptr);
        body[rule->name] = *parsed;
        // The version is kept both in its own column and in the body, and the two must move
        // together: a change at version 7 writes 8 to each. The increment is based on the row read
        // with ForUpdate, so simultaneous changes do not get the same number.
        const std::int64_t version = row->Int(0) + 1;
        body["Version"] = version;
        // The field passed its own rule, but the whole body must also still read as the record.
        // This runs before the UPDATE, so a body that does not parse is not stored.
        if (!ParseJson<GameSettingsDTO>(DumpJson(body))) throw OperationError("the value does not fit " + std::string(rule->name) + ": " + value);
        c.Execute("UPDATE game_settings SET version = ?, body = ? WHERE game_id = ?", {version, DumpJson(body), gameId});
        Json b = Json::object(), a = Json::object();
        b[rule->name] = before;
        b["Version"] = row->Int(0);
        a[rule->name] = *parsed;
        a["Version"] = version;
        Audit(c, actor, "settings.set", gameId + " " + rule->name, b, a);
        Json line = Json::object();
        line["game"] = gameId;
        line["version"] = version;
        line["settings"] = body;
        return line;
    });
}

Json Operations::SettingsHistory(int limit) {
    return db_.WithConnection([&](SqlConnection& c) {
        Json out = Json::array();
        // The filter depends on the action name that SetSetting writes in both of its branches;
        // renaming it there would empty this list.
        for (const SqlRow& r : c.Query("SELECT id, at_ms, actor, target, before_json, after_json FROM audit_log "
                                       "WHERE action = 'settings.set' ORDER BY id DESC LIMIT ?",
                                       {std::int64_t{limit}})) {
            Json line = Json::object();
            line["id"] = r.Int(0);
            line["atMs"] = r.Int(1);
            line["actor"] = r.Text(2);
            line["setting"] = r.Text(3);
            line["before"] = r.IsNull(4) ? Json(nullptr) : ParseJsonValue(r.Text(4)).value_or(Json());
            line["after"] = r.IsNull(5) ? Json(nullptr) : ParseJsonValue(r.Text(5)).value_or(Json());
            out.push_back(line);
        }
        return out;
    });
}

// ---- catalogue ----

Json Operations::Games() {
    return db_.WithConnection([&](SqlConnection& c) {
        Json out = Json::array();
        for (const SqlRow& r : c.Query(std::string("SELECT ") + GAME_COLUMNS +
                                       " FROM games g LEFT JOIN game_icons i ON i.game_id = g.game_id ORDER BY g.position, g.game_id"))
            out.push_back(GameJson(r));
        return out;
    });
}

Json Operations::SetGame(const std::string& gameId, const std::string& storeId, const std::string& name, bool featured,
                         std::int64_t position, const Actor& actor) {
    // What the client accepts in its catalogue: it builds store and icon addresses of these.
    GameItem item;
    item.GameId = gameId;
    item.StoreId = storeId;
    // Checked before anything is stored, so an unacceptable id does not reach the catalogue.
    if (!item.HasSafeIdentifiers()) throw OperationError("the game id or the store id is not one the client accepts");
    if (name.empty() || name.size() > 100) throw OperationError("a game needs a name of at most 100 characters");
    if (position < 0 || position > 999999) throw OperationError("the position is a whole number from 0 to 999999");
    return db_.Transaction([&](SqlConnection& c) {
        // The same query runs before and after the write, so the two audit states have the same
        // shape. The LEFT JOIN keeps games without an icon in the result.
        const std::string select = std::string("SELECT ") + GAME_COLUMNS + " FROM games g LEFT JOIN game_icons i ON i.game_id = g.game_id WHERE g.game_id = ?";
        std::optional<SqlRow> old = c.QueryOne(select, {gameId});
        // One statement covers adding and changing. On a known game_id all four other columns are
        // replaced, so the caller passes the complete entry and not just the part that changes.
        // The icon is in a table of its own and is not touched.
        c.Execute("INSERT INTO games (game_id, store_id, name, featured, position) VALUES (?, ?, ?, ?, ?) "
                  "ON CONFLICT (game_id) DO UPDATE SET store_id = excluded.store_id, name = excluded.name, "
                  "featured = excluded.featured, position = excluded.position",
                  {gameId, storeId, name, std::int64_t{featured ? 1 : 0}, position});
        Json after = GameJson(*c.QueryOne(select, {gameId}));
        // A null before state in the log marks a game that was added and not changed.
        Audit(c, actor, "games.set", gameId, old ? GameJson(*old) : Json(nullptr), after);
        return after;
    });
}

Json Operations::SetIcon(const std::string& gameId, const std::string& png, const Actor& actor) {
    // The byte limit comes first, so CheckPng does not run checksums over an oversized upload.
    if (png.size() > MAX_ICON_BYTES)
        throw OperationError("the icon is " + std::to_string(png.size() / 1024) + " KiB; at most " + std::to_string(MAX_ICON_BYTES / 1024) + " KiB");
    std::string why;
    if (!CheckPng(png, MAX_ICON_PIXELS, why)) throw OperationError(why);
    return db_.Transaction([&](SqlConnection& c) {
        if (!c.QueryOne("SELECT 1 FROM games WHERE game_id = ?", {gameId})) throw OperationError("unknown game: " + gameId);
        // Looked up before the upsert, because afterwards the row exists in either case. The log
        // records this flag and the new size, not the picture.
        const bool had = c.QueryOne("SELECT 1 FROM game_icons WHERE game_id = ?", {gameId}).has_value();
        // Kept as Base64 text: both engines store it in a plain text column.
        c.Execute("INSERT INTO game_icons (game_id, png_base64, updated_ms) VALUES (?, ?, ?) "
                  "ON CONFLICT (game_id) DO UPDATE SET png_base64 = excluded.png_base64, updated_ms = excluded.updated_ms",
                  {gameId, Base64UrlEncode(png), now_()});
        Json before = Json::object(), after = Json::object();
        before["icon"] = had;
        after["icon"] = true;
        after["bytes"] = static_cast<std::int64_t>(png.size());
        Audit(c, actor, "games.icon", gameId, before, after);
        return GameJson(*c.QueryOne(std::string("SELECT ") + GAME_COLUMNS +
                                        " FROM games g LEFT JOIN game_icons i ON i.game_id = g.game_id WHERE g.game_id = ?",
                                    {gameId}));
    });
}

std::optional<std::string> Operations::Icon(const std::string& gameId) {
    return db_.WithConnection([&](SqlConnection& c) -> std::optional<std::string> {
        std::optional<SqlRow> r = c.QueryOne("SELECT png_base64 FROM game_icons WHERE game_id = ?", {gameId});
        // No icon row gives nullopt, so the caller can tell "no icon" from picture data. Otherwise
        // the decoding undoes the Base64UrlEncode of SetIcon, and the two must stay a pair.
        if (!r) return std::nullopt;
        return Base64UrlDecode(r->Text(0));
    });
}

// ---- the rest ----

Json Operations::Outbox(int limit, bool newestFirst) {
    return db_.WithConnection([&](SqlConnection& c) {
        // Mail whose code or link has expired is gone before anyone reads it.
        ServerStore::DropExpiredMail(c, now_());
        Json out = Json::array();
        for (const SqlRow& r : c.Query("SELECT id, to_address, subject, body, created_ms, sent_ms, attempts, last_error "
                                       "FROM outbox ORDER BY id " + std::string(newestFirst ? "DESC" : "ASC") + " LIMIT ?",
                                       {std::int64_t{limit}})) {
            Json line = Json::object();
            line["id"] = r.Int(0);
            line["to"] = r.Text(1);
            line["subject"] = r.Text(2);
            line["body"] = r.Text(3);
            line["createdMs"] = r.Int(4);
            line["sentMs"] = NullableInt(r, 5);
            line["attempts"] = r.Int(6);
            line["lastError"] = Nullable(r[7]);
            out.push_back(line);
        }
        return out;
    });
}

Json Operations::Audit(int limit) {
    return db_.WithConnection([&](SqlConnection& c) {
        Json out = Json::array();
        for (const SqlRow& r : c.Query("SELECT id, at_ms, actor, action, target, before_json, after_json FROM audit_log ORDER BY id DESC LIMIT ?",
                                       {std::int64_t{limit}})) {
            Json line = Json::object();
            line["id"] = r.Int(0);
            line["atMs"] = r.Int(1);
            line["actor"] = r.Text(2);
            line["action"] = r.Text(3);
            line["target"] = r.Text(4);
            // NULL in the column and text that does not parse both come out as JSON null, so one
            // odd entry does not break the list.
            line["before"] = r.IsNull(5) ? Json(nullptr) : ParseJsonValue(r.Text(5)).value_or(Json());
            line["after"] = r.IsNull(6) ? Json(nullptr) : ParseJsonValue(r.Text(6)).value_or(Json());
            out.push_back(line);
        }
        return out;
    });
}

Json Operations::PruneSubmissions(std::int64_t days) {
    if (days < 0 || days > 36500) throw OperationError("--days wants a whole number of days");
    // One cutoff is computed up front and used by both the count and the delete. With days = 2 it
    // lies 172800000 ms before now; with days = 0 it is now itself, so the submissions made before
    // this moment all go.
    const std::int64_t before = now_() - days * DAY_MS;
    return db_.Transaction([&](SqlConnection& c) {
        // Counted before the DELETE, since the rows are gone afterwards. The dashboard and the
        // metrics derive their award figures from this table, so pruning lowers them as well.
        const std::int64_t pruned = c.QueryOne("SELECT COUNT(*) FROM submissions WHERE created_ms < ?", {before})->Int(0);
        c.Execute("DELETE FROM submissions WHERE created_ms < ?", {before});
        Json after = Json::object();
        after["pruned"] = pruned;
        after["days"] = days;
        // There is no actor parameter here, so the log names the admin command in place of an
        // operator.
        Audit(c, Actor{"admin command"}, "submissions.prune", "submissions", nullptr, after);
        Json line = Json::object();
        line["pruned"] = pruned;
        return line;
    });
}

void Operations::SamplePointsOutstanding() {
    db_.Transaction([&](SqlConnection& c) {
        const std::int64_t total = c.QueryOne("SELECT COALESCE(SUM(points), 0) FROM accounts")->Int(0);
        // Replaces the hour's value where CountStatistic adds to it, because this is a level and
        // not a flow. Samples of 900 and then 950 within one hour leave 950, not 1850.
        c.Execute("INSERT INTO statistics (hour_ms, name, value) VALUES (?, 'points_outstanding', ?) "
                  "ON CONFLICT (hour_ms, name) DO UPDATE SET value = excluded.value",
                  {now_() / HOUR_MS * HOUR_MS, total});
    });
}

Json Operations::Dashboard() {
    // Done first, in its own transaction, so that the newest bucket has a sample by the time the
    // series are read, even if nothing else sampled this hour.
    SamplePointsOutstanding();
    const std::int64_t now = now_();
    return db_.WithConnection([&](SqlConnection& c) {
        Json out = Json::object();
        struct Span {
            const char* name;
            std::int64_t bucket;
            int count;
        };
        for (const Span& span : {Span{"hour", HOUR_MS, 48}, Span{"day", DAY_MS, 30}}) {
            // Buckets are numbered from the Unix epoch, so days begin at midnight UTC. The newest
            // one is the current, unfinished bucket: if last is hour 1000, first is 1000 - 48 + 1
            // = 953, and 953 to 1000 are 48 buckets.
            const std::int64_t last = now / span.bucket;
            const std::int64_t first = last - span.count + 1;
            // The start of the oldest bucket and not now minus the span, so the first bucket is
            // complete and not cut off partway.
            const std::int64_t since = first * span.bucket;
            Json series = Json::object();
            Json labels = Json::array();
            for (std::int64_t b = first; b <= last; ++b) labels.push_back(b * span.bucket);
            series["startsMs"] = labels;
            auto zeros = [&] { return std::vector<std::int64_t>(static_cast<std::size_t>(span.count), 0); };
            auto add = [&](std::vector<std::int64_t>& v, std::int64_t bucket, std::int64_t amount) {
                // The queries have a lower bound but no upper one, so a row written after now was
                // read may fall in a later bucket. The test drops it instead of writing past the
                // end of the vector.
                if (bucket >= first && bucket <= last) v[static_cast<std::size_t>(bucket - first)] += amount;
            };
            const SqlValue b = span.bucket, s = since;
            std::vector<std::int64_t> awards = zeros(), issued = zeros();
            std::vector<std::int64_t> energy = zeros();
            // Dividing the time by the bucket width in SQL gives the same bucket number as the
            // code above, so the index is that number minus first. Buckets without rows are not
            // returned and keep the zeros they started with.
            for (const SqlRow& r : c.Query("SELECT created_ms / ?, COUNT(*), COALESCE(SUM(points), 0), COALESCE(SUM(energy_spent), 0) "
                                           "FROM submissions WHERE created_ms >= ? GROUP BY 1",
                                           {b, s})) {
                add(awards, r.Int(0), r.Int(1));
                add(issued, r.Int(0), r.Int(2));
                add(energy, r.Int(0), r.Int(3));
            }
            std::vector<std::int64_t> accounts = zeros();
            for (const SqlRow& r : c.Query("SELECT created_ms / ?, COUNT(*) FROM accounts WHERE created_ms >= ? GROUP BY 1", {b, s}))
                add(accounts, r.Int(0), r.Int(1));
            std::vector<std::int64_t> requested = zeros(), completed = zeros(), failed = zeros();
            for (const SqlRow& r : c.Query("SELECT created_ms / ?, COUNT(*) FROM withdrawals WHERE created_ms >= ? GROUP BY 1", {b, s}))
                add(requested, r.Int(0), r.Int(1));
            // Finished cash-outs are placed by when they were finished and requests by when they
            // were made, so one cash-out can appear in two different buckets. Pending ones have a
            // NULL finished_ms, which the comparison leaves out, and so a status other than
            // completed is counted as failed.
            for (const SqlRow& r : c.Query("SELECT finished_ms / ?, status, COUNT(*) FROM withdrawals WHERE finished_ms >= ? GROUP BY 1, 2", {b, s}))
                add(r.Text(1) == "completed" ? completed : failed, r.Int(0), r.Int(2));
            // Hours from before submissions kept their energy still have it in the statistics.
            std::vector<std::optional<std::int64_t>> outstanding(static_cast<std::size_t>(span.count));
            for (const SqlRow& r : c.Query("SELECT hour_ms, name, value FROM statistics WHERE hour_ms >= ? AND name IN ('energy_spent', 'points_outstanding') "
                                           "ORDER BY hour_ms",
                                           {s})) {
                const std::int64_t bucket = r.Int(0) / span.bucket;
                // Energy from the statistics is added to what the submissions gave, while the
                // outstanding points are overwritten. ORDER BY hour_ms makes that overwrite right
                // for the day series: of a day's hourly samples, the last one read is the latest.
                if (r.Text(1) == "energy_spent") add(energy, bucket, r.Int(2));
                else if (bucket >= first && bucket <= last) outstanding[static_cast<std::size_t>(bucket - first)] = r.Int(2);  // the latest sample
            }
            Json held = Json::array();
            // A bucket without a sample becomes null and not 0, so that a gap in sampling is not
            // shown as players holding no points.
            for (const auto& v : outstanding) held.push_back(v ? Json(*v) : Json(nullptr));
            series["awards"] = awards;
            series["pointsIssued"] = issued;
            series["energySpent"] = energy;
            series["newAccounts"] = accounts;
            series["cashoutsRequested"] = requested;
            series["cashoutsCompleted"] = completed;
            series["cashoutsFailed"] = failed;
            series["pointsOutstanding"] = held;
            out[span.name] = series;
        }
        // These describe the present moment, whatever the windows above cover. The points are
        // summed anew and so may differ slightly from the sample taken at the start.
        Json totals = Json::object();
        totals["accounts"] = c.QueryOne("SELECT COUNT(*) FROM accounts")->Int(0);
        totals["pointsOutstanding"] = c.QueryOne("SELECT COALESCE(SUM(points), 0) FROM accounts")->Int(0);
        totals["cashoutsPending"] = c.QueryOne("SELECT COUNT(*) FROM withdrawals WHERE status = 'pending'")->Int(0);
        totals["mailsQueued"] = c.QueryOne("SELECT COUNT(*) FROM outbox WHERE sent_ms IS NULL")->Int(0);
        out["totals"] = totals;
        return out;
    });
}

} // namespace skewer::backend
