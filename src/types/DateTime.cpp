/*
 * Converts between ticks counted from 0001-01-01, calendar fields, local time, file times, a
 * packed binary form and ISO text. Calendar work goes through day numbers relative to 1970, and
 * Create is the checked entry that the field constructors and ParseIso share. Conversions between
 * local time and UTC rest on OffsetAtUtc, which takes a UTC instant, so the way back from local
 * time has to search for its offset. Span arithmetic stops at the 64-bit limits instead of
 * wrapping.
 */
#include "types/DateTime.hpp"

#include <cmath>
#include <ctime>

#include "types/WallClock.hpp"

namespace skewer {
namespace {

constexpr std::int64_t DAYS_TO_UNIX_EPOCH = DateTime::UNIX_EPOCH_TICKS / TimeSpan::TICKS_PER_DAY;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end, where it shifts no other month.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Division rounds toward zero, so 399 is subtracted first
    // to round negative years down.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * n + 2) / 5 gives the days before the n-th month from March: 0, 31, 61, 92 and so on.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 days lie between 0000-03-01 and 1970-01-01. For 2000-03-01 the era is 5 and doe is 0,
    // so the result is 730485 - 719468 = 11017.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    int year;
    int month;
    int day;
};

Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out leap days, so the last day of a cycle does not spill into the next
    // year. For doe 146096 the sum is 146096 - 100 + 4 - 1 = 145999, which gives year 399; plain
    // division by 365 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so they get their calendar year back
    // here.
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

Civil CivilOf(std::int64_t ticks) {
    return CivilFromDays(ticks / TimeSpan::TICKS_PER_DAY - DAYS_TO_UNIX_EPOCH);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be from 1 to 12, since it indexes the table directly.
    return m == 2 && IsLeap(y) ? 29 : DAYS[m - 1];
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    // A sum can only overflow when both terms have the same sign, so the sign of b tells which
    // limit was passed.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

TimeSpan FromDouble(double value, std::int64_t scale) {
    if (std::isnan(value)) return TimeSpan();
    double ticks = value * static_cast<double>(scale);
    // The bounds lie just inside the 64-bit range of about 9.223e18, so llround never gets a value
    // it cannot hold. Infinities end up at the limits too.
    if (ticks >= 9.2e18) return TimeSpan::MaxValue();
    if (ticks <= -9.2e18) return TimeSpan::MinValue();
    return TimeSpan(std::llround(ticks));
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Plain division rounds toward zero, which is wrong for times before 1970. Half a second
    // before the epoch is -5000000 / 10000000: the quotient is 0, the signs differ and a remainder
    // is left, so the result is second -1.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The local offset from UTC at a UTC instant.
TimeSpan OffsetAtUtc(std::int64_t utcTicks) {
    // A pinned offset takes precedence over the system's time zone.
    if (std::optional<TimeSpan> pinned = WallClock::PinnedUtcOffset()) return *pinned;
    std::time_t t = static_cast<std::time_t>(
        FloorDiv(utcTicks - DateTime::UNIX_EPOCH_TICKS, TimeSpan::TICKS_PER_SECOND));
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return TimeSpan();
    return TimeSpan(static_cast<std::int64_t>(tm.tm_gmtoff) * TimeSpan::TICKS_PER_SECOND);
}

// The UTC instant of a local wall-clock time. Around a change of offset, the offset in force
// just after the change is tried second, as the C library's rules give it.
std::int64_t LocalToUtcTicks(std::int64_t localTicks) {
    // The first guess treats the local time as if it were UTC, which can land on the wrong side of
    // an offset change.
    TimeSpan first = OffsetAtUtc(localTicks);
    std::int64_t utc = SaturatingAdd(localTicks, -first.Ticks());
    TimeSpan second = OffsetAtUtc(utc);
    // Suppose the offset goes from +1 to +2 hours at 01:00 UTC. Local 01:30 first finds +2 and
    // gives 23:30 of the day before; the offset there is +1, so the result is corrected to 00:30.
    if (second != first) utc = SaturatingAdd(localTicks, -second.Ticks());
    return utc;
}

void Append2(std::string& out, int v) {
    // Two digits hold only 0 to 99; a caller with a larger number has to split it, as ToIsoString
    // does with the year.
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

// Reads exactly `count` digits at `pos`.
bool ReadDigits(std::string_view text, std::size_t& pos, int count, int& out) {
    if (pos + static_cast<std::size_t>(count) > text.size()) return false;
    int v = 0;
    for (int k = 0; k < count; ++k) {
        char c = text[pos + static_cast<std::size_t>(k)];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // The position and the output change only after all digits were read, so a failed read leaves
    // both as they were.
    pos += static_cast<std::size_t>(count);
    out = v;
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

} // namespace

TimeSpan TimeSpan::FromMilliseconds(double value) { return FromDouble(value, TICKS_PER_MILLISECOND); }
TimeSpan TimeSpan::FromSeconds(double value) { return FromDouble(value, TICKS_PER_SECOND); }
TimeSpan TimeSpan::FromMinutes(double value) { return FromDouble(value, TICKS_PER_MINUTE); }
TimeSpan TimeSpan::FromHours(double value) { return FromDouble(value, TICKS_PER_HOUR); }
TimeSpan TimeSpan::FromDays(double value) { return FromDouble(value, TICKS_PER_DAY); }

TimeSpan operator+(TimeSpan a, TimeSpan b) { return TimeSpan(SaturatingAdd(a.ticks_, b.ticks_)); }
TimeSpan operator-(TimeSpan a, TimeSpan b) { return a + (-b); }
// INT64_MIN has no positive counterpart in 64 bits, so its negation becomes INT64_MAX, one tick
// short.
TimeSpan TimeSpan::operator-() const { return TimeSpan(ticks_ == INT64_MIN ? INT64_MAX : -ticks_); }
std::optional<DateTime> DateTime::Create(int year, int month, int day, int hour, int minute,
                                         int second, int millisecond, DateTimeKind kind) {
    // The order of the tests matters: the month range is checked before DaysInMonth uses the month
    // as an index.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
        return std::nullopt;
    std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        DAYS_TO_UNIX_EPOCH;
    std::int64_t ticks = days * TimeSpan::TICKS_PER_DAY + hour * TimeSpan::TICKS_PER_HOUR +
                         minute * TimeSpan::TICKS_PER_MINUTE + second * TimeSpan::TICKS_PER_SECOND +
                         millisecond * TimeSpan::TICKS_PER_MILLISECOND;
    return DateTime(ticks, kind);
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second,
                   DateTimeKind kind)
    : DateTime(year, month, day, hour, minute, second, 0, kind) {}

// Fields that form no valid date give tick 0 instead of an error: month 13 yields 0001-01-01. Code
// that must notice this calls Create.
DateTime::DateTime(int year, int month, int day, int hour, int minute, int second,
                   int millisecond, DateTimeKind kind)
    : DateTime(Create(year, month, day, hour, minute, second, millisecond, kind)
                   .value_or(DateTime(0, kind))) {}

DateTime DateTime::FromUnixSeconds(std::int64_t seconds) {
    // The limits are checked before the multiplication, which could otherwise overflow; values
    // outside them end at the last or the first representable time.
    if (seconds > (MAX_TICKS - UNIX_EPOCH_TICKS) / TimeSpan::TICKS_PER_SECOND)
        return DateTime(MAX_TICKS, DateTimeKind::Utc);
    if (seconds < -UNIX_EPOCH_TICKS / TimeSpan::TICKS_PER_SECOND) return DateTime(0, DateTimeKind::Utc);
    return DateTime(UNIX_EPOCH_TICKS + seconds * TimeSpan::TICKS_PER_SECOND, DateTimeKind::Utc);
}

int DateTime::Year() const { return CivilOf(ticks_).year; }
int DateTime::Month() const { return CivilOf(ticks_).month; }
int DateTime::Day() const { return CivilOf(ticks_).day; }
int DateTime::DayOfWeek() const {
    // Sunday is 0. For 1970-01-01 the day number is 719162, and 719163 % 7 is 4, a Thursday.
    return static_cast<int>((ticks_ / TimeSpan::TICKS_PER_DAY + 1) % 7);  // 0001-01-01: a Monday
}
DateTime DateTime::Date() const {
    return DateTime(ticks_ - ticks_ % TimeSpan::TICKS_PER_DAY, kind_);
}

DateTime DateTime::Add(TimeSpan span) const {
    return DateTime(SaturatingAdd(ticks_, span.Ticks()), kind_);
}

DateTime DateTime::ToUniversalTime() const {
    // Only a Utc time comes back unchanged; an Unspecified one is read as local time.
    if (kind_ == DateTimeKind::Utc) return *this;
    return DateTime(LocalToUtcTicks(ticks_), DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const {
    // Here an Unspecified time is read as UTC, the opposite of ToUniversalTime.
    if (kind_ == DateTimeKind::Local) return *this;
    return DateTime(SaturatingAdd(ticks_, OffsetAtUtc(ticks_).Ticks()), DateTimeKind::Local);
}

TimeSpan DateTime::LocalUtcOffset() const {
    return OffsetAtUtc(kind_ == DateTimeKind::Local ? LocalToUtcTicks(ticks_) : ticks_);
}

std::int64_t DateTime::ToFileTimeUtc() const {
    // An Unspecified time counts as UTC here. Times before the file-time epoch give 0.
    std::int64_t utc = kind_ == DateTimeKind::Local ? ToUniversalTime().ticks_ : ticks_;
    return utc < FILE_TIME_EPOCH_TICKS ? 0 : utc - FILE_TIME_EPOCH_TICKS;
}

std::optional<DateTime> DateTime::FromFileTimeUtc(std::int64_t fileTime) {
    // The epoch is subtracted from the maximum rather than added to the argument, so the test
    // itself cannot overflow.
    if (fileTime < 0 || fileTime > MAX_TICKS - FILE_TIME_EPOCH_TICKS) return std::nullopt;
    return DateTime(fileTime + FILE_TIME_EPOCH_TICKS, DateTimeKind::Utc);
}

std::optional<DateTime> DateTime::FromFileTime(std::int64_t fileTime) {
    std::optional<DateTime> utc = FromFileTimeUtc(fileTime);
    if (!utc) return std::nullopt;
    return utc->ToLocalTime();
}

namespace {
// The packed form keeps the kind in the top two bits and the ticks in the 62 below. The top bit
// alone marks local time, and TICKS_CEILING is one more than the largest value the tick bits hold.
constexpr std::uint64_t LOCAL_MASK = 0x8000000000000000ULL;
constexpr std::uint64_t UTC_FLAG = 0x4000000000000000ULL;
constexpr std::uint64_t TICKS_MASK = 0x3FFFFFFFFFFFFFFFULL;
constexpr std::int64_t TICKS_CEILING = 0x4000000000000000LL;
} // namespace

std::int64_t DateTime::ToBinary() const {
    if (kind_ == DateTimeKind::Local) {
        // Kept as the UTC instant; a negative one wraps below the ceiling.
        std::int64_t utc = ticks_ - LocalUtcOffset().Ticks();
        // This happens for local times in the first hours of year 1 with an offset ahead of UTC:
        // an instant of -1 is stored as 2^62 - 1.
        if (utc < 0) utc += TICKS_CEILING;
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(utc) | LOCAL_MASK);
    }
    std::uint64_t flag = kind_ == DateTimeKind::Utc ? UTC_FLAG : 0;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks_) | flag);
}

std::optional<DateTime> DateTime::FromBinary(std::int64_t data) {
    const std::uint64_t bits = static_cast<std::uint64_t>(data);
    std::int64_t ticks = static_cast<std::int64_t>(bits & TICKS_MASK);
    if ((bits & LOCAL_MASK) != 0) {
        // Ticks within a day of the ceiling are beyond any valid date, so they must be a wrapped
        // negative: 2^62 - 1 turns back into -1.
        if (ticks > TICKS_CEILING - TimeSpan::TICKS_PER_DAY) ticks -= TICKS_CEILING;
        // The offset is looked up when the value is read, so the instant is kept while the clock
        // time follows the reader's zone.
        std::int64_t local = ticks + OffsetAtUtc(ticks).Ticks();
        if (local < 0 || local > MAX_TICKS) return std::nullopt;
        return DateTime(local, DateTimeKind::Local);
    }
    if (ticks > MAX_TICKS) return std::nullopt;
    return DateTime(ticks, (bits & UTC_FLAG) != 0 ? DateTimeKind::Utc : DateTimeKind::Unspecified);
}

std::string DateTime::ToIsoString() const {
    Civil c = CivilOf(ticks_);
    std::string out;
    out.reserve(34);
    Append2(out, c.year / 100);
    Append2(out, c.year % 100);
    out += '-';
    Append2(out, c.month);
    out += '-';
    Append2(out, c.day);
    out += 'T';
    Append2(out, Hour());
    out += ':';
    Append2(out, Minute());
    out += ':';
    Append2(out, Second());
    std::int64_t fraction = ticks_ % TimeSpan::TICKS_PER_SECOND;
    if (fraction != 0) {
        char digits[8];
        // Filling from the right keeps leading zeros: 500000 ticks become "0500000", which is cut
        // to ".05" below.
        for (int k = 6; k >= 0; --k) {
            digits[k] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        // The fraction is not 0 here, so some digit stops the cut before the length reaches 0.
        int len = 7;
        while (digits[len - 1] == '0') --len;
        out += '.';
        out.append(digits, static_cast<std::size_t>(len));
    }
    if (ticks_ == 0) {
        // The zero value ("no time yet") carries no designator, so it reads back and is written
        // again as the same text.
    } else if (kind_ == DateTimeKind::Utc) {
        out += 'Z';
    } else if (kind_ == DateTimeKind::Local) {
        std::int64_t minutes = LocalUtcOffset().Ticks() / TimeSpan::TICKS_PER_MINUTE;
        // The sign is written first and the minutes made positive, so that -210 minutes come out
        // as -03:30.
        out += minutes < 0 ? '-' : '+';
        if (minutes < 0) minutes = -minutes;
        Append2(out, static_cast<int>(minutes / 60 % 100));
        out += ':';
        Append2(out, static_cast<int>(minutes % 60));
    }
    return out;
}

std::optional<DateTime> DateTime::ParseIso(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, month) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, day))
        return std::nullopt;
    std::int64_t fraction = 0;
    std::int64_t offsetTicks = 0;
    // A date alone is complete and means midnight; anything after it must be a full time with
    // seconds.
    if (pos < text.size()) {
        if (text[pos] != 'T' && text[pos] != 't') return std::nullopt;
        ++pos;
        if (!ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, minute) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, second))
            return std::nullopt;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            int digits = 0;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                // Digits after the seventh are read but dropped without rounding, as one tick is
                // the seventh decimal place.
                if (digits < 7) fraction = fraction * 10 + (text[pos] - '0');
                ++digits;
                ++pos;
            }
            if (digits == 0) return std::nullopt;
            // Shorter fractions are padded to ticks: ".5" reads as 5 and becomes 5000000.
            for (int k = digits; k < 7; ++k) fraction *= 10;
        }
        if (pos < text.size()) {
            char c = text[pos++];
            if (c == 'Z' || c == 'z') {
                // UTC already.
            } else if (c == '+' || c == '-') {
                int oh = 0, om = 0;
                if (!ReadDigits(text, pos, 2, oh)) return std::nullopt;
                // The colon is optional, so +0200 reads like +02:00.
                if (pos < text.size() && text[pos] == ':') ++pos;
                if (!ReadDigits(text, pos, 2, om) || oh > 23 || om > 59) return std::nullopt;
                offsetTicks = (oh * TimeSpan::TICKS_PER_HOUR + om * TimeSpan::TICKS_PER_MINUTE) *
                              (c == '-' ? -1 : 1);
            } else {
                return std::nullopt;
            }
        }
        if (pos != text.size()) return std::nullopt;
    }
    std::optional<DateTime> local = Create(year, month, day, hour, minute, second, 0);
    if (!local) return std::nullopt;
    // The offset is subtracted to reach UTC: 12:00+02:00 becomes 10:00. This can leave the valid
    // range, as 0001-01-01T00:00:00+01:00 does, hence the check that follows.
    std::int64_t ticks = local->ticks_ + fraction - offsetTicks;
    if (ticks < 0 || ticks > MAX_TICKS) return std::nullopt;
    // The result is Utc whatever the text said; a text without a designator is taken as UTC.
    return DateTime(ticks, DateTimeKind::Utc);
}

} // namespace skewer
