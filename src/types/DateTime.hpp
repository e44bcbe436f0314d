#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skewer {

// A span of time in ticks of 100 ns. Construction from doubles rounds to the nearest tick and
// saturates at MinValue/MaxValue (NaN gives Zero).
class TimeSpan {
public:
    static constexpr std::int64_t TICKS_PER_MILLISECOND = 10'000;
    static constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;
    static constexpr std::int64_t TICKS_PER_MINUTE = 60 * TICKS_PER_SECOND;
    static constexpr std::int64_t TICKS_PER_HOUR = 60 * TICKS_PER_MINUTE;
    static constexpr std::int64_t TICKS_PER_DAY = 24 * TICKS_PER_HOUR;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(std::int64_t ticks) : ticks_(ticks) {}
    constexpr TimeSpan(int hours, int minutes, int seconds)
        : ticks_(hours * TICKS_PER_HOUR + minutes * TICKS_PER_MINUTE + seconds * TICKS_PER_SECOND) {}
    constexpr TimeSpan(int days, int hours, int minutes, int seconds)
        : ticks_(days * TICKS_PER_DAY + hours * TICKS_PER_HOUR + minutes * TICKS_PER_MINUTE +
                 seconds * TICKS_PER_SECOND) {}

    static constexpr TimeSpan Zero() { return TimeSpan(); }
    static constexpr TimeSpan MinValue() { return TimeSpan(INT64_MIN); }
    static constexpr TimeSpan MaxValue() { return TimeSpan(INT64_MAX); }
    static constexpr TimeSpan FromTicks(std::int64_t ticks) { return TimeSpan(ticks); }
    static TimeSpan FromMilliseconds(double value);
    static TimeSpan FromSeconds(double value);
    static TimeSpan FromMinutes(double value);
    static TimeSpan FromHours(double value);
    static TimeSpan FromDays(double value);

    constexpr std::int64_t Ticks() const { return ticks_; }
    // Components of the span, each with the span's sign (as in "-1.02:03:04").
    constexpr int Days() const { return static_cast<int>(ticks_ / TICKS_PER_DAY); }
    constexpr int Hours() const { return static_cast<int>(ticks_ / TICKS_PER_HOUR % 24); }
    constexpr int Minutes() const { return static_cast<int>(ticks_ / TICKS_PER_MINUTE % 60); }
    constexpr int Seconds() const { return static_cast<int>(ticks_ / TICKS_PER_SECOND % 60); }
    constexpr int Milliseconds() const {
        return static_cast<int>(ticks_ / TICKS_PER_MILLISECOND % 1000);
    }
    double TotalDays() const { return static_cast<double>(ticks_) / TICKS_PER_DAY; }
    double TotalHours() const { return static_cast<double>(ticks_) / TICKS_PER_HOUR; }
    double TotalMinutes() const { return static_cast<double>(ticks_) / TICKS_PER_MINUTE; }
    double TotalSeconds() const { return static_cast<double>(ticks_) / TICKS_PER_SECOND; }
    double TotalMilliseconds() const {
        return static_cast<double>(ticks_) / TICKS_PER_MILLISECOND;
    }

    // Saturating, so that sums of extreme spans never overflow.
    friend TimeSpan operator+(TimeSpan a, TimeSpan b);
    friend TimeSpan operator-(TimeSpan a, TimeSpan b);
    TimeSpan operator-() const;
    friend constexpr auto operator<=>(TimeSpan a, TimeSpan b) = default;

private:
    std::int64_t ticks_ = 0;
};

enum class DateTimeKind { Unspecified, Utc, Local };

// A moment in ticks of 100 ns since 0001-01-01T00:00:00, up to the end of year 9999, with a kind
// telling whether it is UTC, local wall-clock time or unspecified. Equality and ordering compare
// ticks only, whatever the kind. Arithmetic saturates at MinValue/MaxValue.
//
// Local time comes from the C library's time-zone rules (localtime_r), or from the offset that
// WallClock::PinUtcOffset pins for tests. As on the platform we follow, an Unspecified moment
// counts as UTC for ToLocalTime and ToFileTimeUtc, and as local for ToUniversalTime.
class DateTime {
public:
    static constexpr std::int64_t MAX_TICKS = 3'155'378'975'999'999'999;  // 9999-12-31T23:59:59.9999999
    // Ticks of 1601-01-01 (Windows file time zero) and 1970-01-01 (Unix time zero).
    static constexpr std::int64_t FILE_TIME_EPOCH_TICKS = 504'911'232'000'000'000;
    static constexpr std::int64_t UNIX_EPOCH_TICKS = 621'355'968'000'000'000;

    constexpr DateTime() = default;
    // Ticks outside 0..MAX_TICKS are clamped into range.
    constexpr explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified)
        : ticks_(ticks < 0 ? 0 : ticks > MAX_TICKS ? MAX_TICKS : ticks), kind_(kind) {}
    // Calendar parts; an impossible date or time gives MinValue (with the kind). Use Create when
    // the parts come from outside.
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
             DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
             DateTimeKind kind);
    static std::optional<DateTime> Create(int year, int month, int day, int hour = 0,
                                          int minute = 0, int second = 0, int millisecond = 0,
                                          DateTimeKind kind = DateTimeKind::Unspecified);

    static constexpr DateTime MinValue() { return DateTime(); }
    static constexpr DateTime MaxValue() { return DateTime(MAX_TICKS); }
    // The Unix epoch in UTC plus `seconds`.
    static DateTime FromUnixSeconds(std::int64_t seconds);

    constexpr std::int64_t Ticks() const { return ticks_; }
    constexpr DateTimeKind Kind() const { return kind_; }
    static constexpr DateTime SpecifyKind(DateTime value, DateTimeKind kind) {
        return DateTime(value.ticks_, kind);
    }

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>(ticks_ / TimeSpan::TICKS_PER_HOUR % 24); }
    int Minute() const { return static_cast<int>(ticks_ / TimeSpan::TICKS_PER_MINUTE % 60); }
    int Second() const { return static_cast<int>(ticks_ / TimeSpan::TICKS_PER_SECOND % 60); }
    int Millisecond() const {
        return static_cast<int>(ticks_ / TimeSpan::TICKS_PER_MILLISECOND % 1000);
    }
    int DayOfWeek() const;  // 0 = Sunday
    DateTime Date() const;  // midnight of the same day, same kind
    TimeSpan TimeOfDay() const { return TimeSpan(ticks_ % TimeSpan::TICKS_PER_DAY); }

    DateTime Add(TimeSpan span) const;
    DateTime Subtract(TimeSpan span) const { return Add(-span); }
    TimeSpan Subtract(DateTime other) const { return TimeSpan(ticks_ - other.ticks_); }
    DateTime AddTicks(std::int64_t ticks) const { return Add(TimeSpan(ticks)); }
    DateTime AddMilliseconds(double value) const { return Add(TimeSpan::FromMilliseconds(value)); }
    DateTime AddSeconds(double value) const { return Add(TimeSpan::FromSeconds(value)); }
    DateTime AddMinutes(double value) const { return Add(TimeSpan::FromMinutes(value)); }
    DateTime AddHours(double value) const { return Add(TimeSpan::FromHours(value)); }
    DateTime AddDays(double value) const { return Add(TimeSpan::FromDays(value)); }

    friend DateTime operator+(DateTime a, TimeSpan b) { return a.Add(b); }
    friend DateTime operator-(DateTime a, TimeSpan b) { return a.Subtract(b); }
    friend TimeSpan operator-(DateTime a, DateTime b) { return a.Subtract(b); }
    friend constexpr bool operator==(DateTime a, DateTime b) { return a.ticks_ == b.ticks_; }
    friend constexpr std::strong_ordering operator<=>(DateTime a, DateTime b) {
        return a.ticks_ <=> b.ticks_;
    }

    DateTime ToUniversalTime() const;
    DateTime ToLocalTime() const;
    // The offset of local time from UTC at this moment (read as UTC unless it is Local).
    TimeSpan LocalUtcOffset() const;

    // Windows file time: 100-ns intervals since 1601-01-01 UTC. Moments before 1601 give 0.
    std::int64_t ToFileTimeUtc() const;
    std::int64_t ToFileTime() const { return ToFileTimeUtc(); }
    // std::nullopt for negative values and values past the year 9999.
    static std::optional<DateTime> FromFileTimeUtc(std::int64_t fileTime);  // kind Utc
    static std::optional<DateTime> FromFileTime(std::int64_t fileTime);     // converted to Local

    // The 64-bit serialised form that keeps the kind in the top two bits; a Local moment is kept
    // as its UTC instant and comes back in the reader's local time.
    std::int64_t ToBinary() const;
    static std::optional<DateTime> FromBinary(std::int64_t data);

    // ISO 8601: "yyyy-MM-ddTHH:mm:ss", a fraction of up to 7 digits without trailing zeros when
    // there is one, then "Z" for Utc, the local offset ("+02:00") for Local, nothing otherwise.
    // The zero value is "0001-01-01T00:00:00" whatever its kind, so that it round-trips as text.
    std::string ToIsoString() const;
    // Reads "yyyy-MM-dd", or "yyyy-MM-ddTHH:mm:ss" with an optional fraction (digits after the
    // seventh are dropped) and an optional "Z" or "+hh:mm"/"-hh:mm". The result is UTC: an offset
    // is applied, and text without a designator is taken as UTC already.
    static std::optional<DateTime> ParseIso(std::string_view text);

private:
    std::int64_t ticks_ = 0;
    DateTimeKind kind_ = DateTimeKind::Unspecified;
};

} // namespace skewer
