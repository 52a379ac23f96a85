/*
 * Turns command-line text into a millisecond moment. parseWhen tries the forms in turn: a 13-digit
 * stamp if allowed, then a date, then a duration. A date is scanned by Scanner into DateFields and
 * converted by dateTime. A duration is summed by durationMillis and applied to now by fromNow.
 * Duration sums and their distance from now are checked against the int64 millisecond range, and
 * fail rather than wrap.
 */
#include "util/when.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <ctime>
#include <limits>

namespace util {
namespace {

using std::chrono::milliseconds;

constexpr int64_t kMaxMillis = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinMillis = std::numeric_limits<int64_t>::min();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a text from the front; each step takes what it names or fails.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool done() const { return text_.empty(); }

    // One of chars.
    bool take(std::string_view chars) {
        if (text_.empty() || chars.find(text_.front()) == std::string_view::npos) return false;
        text_.remove_prefix(1);
        return true;
    }

    // Exactly n digits.
    bool number(size_t n, int& value) {
        if (text_.size() < n) return false;
        value = 0;
        for (size_t i = 0; i < n; ++i) {
            // Nothing is consumed on failure, since the prefix is removed only after all n
            // characters are digits.
            if (!isDigit(text_[i])) return false;
            value = value * 10 + (text_[i] - '0');
        }
        text_.remove_prefix(n);
        return true;
    }

    // One or more digits of a fraction of a second; finer than a
    // millisecond is dropped.
    bool fraction(int& millis) {
        millis = 0;
        size_t n = 0;
        for (; n < text_.size() && isDigit(text_[n]); ++n) {
            if (n < 3) millis = millis * 10 + (text_[n] - '0');
        }
        // Pads to three digits: ".5" gives 500 and ".25" gives 250. ".2509" keeps 250. A dot with
        // no digits fails.
        for (size_t shown = n; shown < 3; ++shown) millis *= 10;
        text_.remove_prefix(n);
        return n > 0;
    }

private:
    std::string_view text_;
};

// The fields of a date form.
struct DateFields {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millis = 0;
    std::optional<int> offsetMinutes;  // an RFC 3339 zone; none: local time
};

// "Z", or +hh:mm / -hh:mm.
bool scanZone(Scanner& s, DateFields& f) {
    if (s.take("Zz")) {
        f.offsetMinutes = 0;
        return true;
    }
    const bool east = s.take("+");
    if (!east && !s.take("-")) return false;
    int hours = 0, minutes = 0;
    if (!s.number(2, hours) || !s.take(":") || !s.number(2, minutes) || hours > 23 || minutes > 59)
        return false;
    // East is positive: "+02:00" gives 120 and "-05:30" gives -330.
    f.offsetMinutes = (east ? 1 : -1) * (hours * 60 + minutes);
    return true;
}

std::optional<DateFields> scanDate(std::string_view text) {
    Scanner s(text);
    DateFields f;
    if (!s.number(4, f.year) || !s.take("-") || !s.number(2, f.month) || !s.take("-") ||
        !s.number(2, f.day)) {
        return std::nullopt;
    }
    // A bare date leaves the time at 0 and offsetMinutes empty, which makes it local midnight.
    if (s.done()) return f;
    // Seconds are optional, but hour and minute are not, so "2026-12-01 08" fails.
    if (!s.take("Tt ") || !s.number(2, f.hour) || !s.take(":") || !s.number(2, f.minute)) return std::nullopt;
    if (s.take(":")) {
        if (!s.number(2, f.second)) return std::nullopt;
        if (s.take(".") && !s.fraction(f.millis)) return std::nullopt;
    }
    if (!s.done() && !scanZone(s, f)) return std::nullopt;
    if (!s.done()) return std::nullopt;
    return f;
}

std::optional<WhenTime> dateTime(const DateFields& f) {
    const std::chrono::year_month_day date{std::chrono::year(f.year), std::chrono::month(f.month),
                                           std::chrono::day(f.day)};
    // ok() rejects dates such as February 30 or month 13. The time fields need their own bounds,
    // because the scanner only counts digits; second 60 is refused.
    if (!date.ok() || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
    const milliseconds millis(f.millis);
    if (f.offsetMinutes) {
        return WhenTime(std::chrono::sys_days(date)) + std::chrono::hours(f.hour) +
               std::chrono::minutes(f.minute - *f.offsetMinutes) + std::chrono::seconds(f.second) + millis;
    }
    // tm_isdst -1: mktime finds out whether daylight-saving time applies.
    std::tm local{};
    local.tm_year = f.year - 1900;
    local.tm_mon = f.month - 1;
    local.tm_mday = f.day;
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.second;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // -1 is also the failure; the one second before the epoch it could name is given up.
    if (seconds == -1) return std::nullopt;
    // mktime works in whole seconds, so the fraction is added afterwards.
    return WhenTime(std::chrono::seconds(seconds)) + millis;
}

int64_t unitMillis(char unit) {
    switch (unit) {
        case 's':
            return 1000;
        case 'm':
            return 60 * 1000;
        case 'h':
            return 3600 * 1000;
        case 'd':
            return 24 * 3600 * 1000;
        case 'w':
            return 7 * 24 * 3600 * 1000;
        default:
            return 0;
    }
}

// A sum of <count><unit> in milliseconds.
std::optional<int64_t> durationMillis(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int64_t total = 0;
    while (!text.empty()) {
        int64_t count = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
        const size_t digits = static_cast<size_t>(end - text.data());
        // from_chars takes a minus sign; a count is digits alone.
        if (ec != std::errc() || !isDigit(text.front()) || digits == text.size()) return std::nullopt;
        const int64_t unit = unitMillis(text[digits]);
        // Both checks come before the arithmetic: count > max/unit would overflow count*unit, and
        // the second check keeps the sum in range.
        if (unit == 0 || count > kMaxMillis / unit || total > kMaxMillis - count * unit) return std::nullopt;
        total += count * unit;
        // Skips the count and its one-letter unit, so "1d12h" adds 86400000 and then 43200000,
        // giving 129600000.
        text.remove_prefix(digits + 1);
    }
    return total;
}

std::optional<WhenTime> fromNow(WhenTime now, int64_t millis, WhenDirection direction) {
    const int64_t base = now.time_since_epoch().count();
    if (direction == WhenDirection::back) {
        if (base < kMinMillis + millis) return std::nullopt;
        return WhenTime(milliseconds(base - millis));
    }
    if (base > kMaxMillis - millis) return std::nullopt;
    return WhenTime(milliseconds(base + millis));
}

bool isMillisStamp(std::string_view text) {
    if (text.size() != 13) return false;
    for (char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

}  // namespace

WhenTime whenNow() { return std::chrono::floor<milliseconds>(std::chrono::system_clock::now()); }

std::optional<WhenTime> parseWhen(std::string_view text, const WhenForms& forms, WhenTime now) {
    if (forms.milliseconds && isMillisStamp(text)) {
        int64_t millis = 0;
        // Thirteen digits stay below 10^13, well inside int64, so the read is not checked.
        std::from_chars(text.data(), text.data() + text.size(), millis);
        return WhenTime(milliseconds(millis));
    }
    // A text shaped like a date but naming an impossible one returns nothing here, without trying
    // the duration form.
    if (auto fields = scanDate(text)) return dateTime(*fields);
    if (auto millis = durationMillis(text)) return fromNow(now, *millis, forms.durations);
    return std::nullopt;
}

std::string describeWhenForms(const WhenForms& forms) {
    const std::string_view examples = forms.durations == WhenDirection::back ? "2h or 7d" : "90d";
    const std::string common = fmt::format(
        "a duration such as {}, a date (2026-12-01), a local date and time (2026-12-01 08:30)", examples);
    if (forms.milliseconds) return common + ", an RFC 3339 time or a 13-digit millisecond timestamp";
    return common + " or an RFC 3339 time";
}

}  // namespace util
