/*
 * Shows the server's log times in local time and pads text to a terminal width. formatLogTime cuts
 * off fractional seconds, and parseUtc checks each field of the result against the calendar before
 * converting it with timegm. localTimeText then prints it in the machine's zone. Text that fails
 * to parse is shown as it stands. padString measures with text::displayWidth.
 */
#include "cmd/audit/shared/format.h"

#include <fmt/format.h>

#include <ctime>
#include <optional>

#include "text/width.h"

namespace kova {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits [from, from+count) of text as a number, if they all are digits.
std::optional<int> number(std::string_view text, size_t from, size_t count) {
    // The bounds check comes first, so short text yields nullopt instead of a read past the end:
    // number("2026-1", 5, 2) fails.
    if (from + count > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must lie in 1..12. parseUtc checks it before calling, since its || stops at a bad
    // month before the day test.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// "2006-01-02T15:04:05Z" as Unix seconds. The hour may have one digit;
// every other field has its fixed width and must be a valid date and time.
std::optional<int64_t> parseUtc(std::string_view text) {
    auto year = number(text, 0, 4);
    if (!year || text.size() < 5 || text[4] != '-') return std::nullopt;
    auto month = number(text, 5, 2);
    if (!month || text.size() < 8 || text[7] != '-') return std::nullopt;
    auto day = number(text, 8, 2);
    if (!day || text.size() < 11 || text[10] != 'T') return std::nullopt;
    // Two hour digits when the character after the first one is a digit. In "2006-01-02T9:04:05Z"
    // that character is ':', so the hour has one digit and pos is 12.
    const size_t hourDigits = text.size() > 12 && isDigit(text[12]) ? 2 : 1;
    auto hour = number(text, 11, hourDigits);
    size_t pos = 11 + hourDigits;
    if (!hour || text.size() <= pos || text[pos] != ':') return std::nullopt;
    auto minute = number(text, pos + 1, 2);
    if (!minute || text.size() <= pos + 3 || text[pos + 3] != ':') return std::nullopt;
    auto second = number(text, pos + 4, 2);
    // The rest must be exactly "Z": "...05Z" passes, while "...05" and "...05+02:00" fail. number
    // has already ensured pos + 6 is within the text.
    if (!second || text.substr(pos + 6) != "Z") return std::nullopt;

    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month)) return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    std::tm utc{};
    utc.tm_year = *year - 1900;
    utc.tm_mon = *month - 1;
    utc.tm_mday = *day;
    utc.tm_hour = *hour;
    utc.tm_min = *minute;
    utc.tm_sec = *second;
    // timegm reads the fields as UTC, where mktime would take the local zone.
    return static_cast<int64_t>(timegm(&utc));
}

}  // namespace

std::string localTimeText(int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    // Only a time far outside any calendar fails; its number is all there is to show.
    if (!localtime_r(&when, &local)) return fmt::format("{}", seconds);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.tm_year + 1900LL, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::string formatLogTime(std::string_view logTime) {
    std::string text(logTime);
    // Only text longer than 20 bytes is cut. "2006-01-02T15:04:05Z" has exactly 20 and stays
    // whole, while "2006-01-02T15:04:05.123Z" becomes "2006-01-02T15:04:05Z". A dot at position 0
    // leaves the text as it is.
    if (text.size() > 20) {
        const size_t dot = text.find('.');
        if (dot != std::string::npos && dot != 0) text = text.substr(0, dot) + "Z";
    }
    if (auto seconds = parseUtc(text)) return localTimeText(*seconds);
    return text;
}

std::string padString(std::string_view text, size_t width) {
    std::string padded(text);
    const size_t current = text::displayWidth(text);
    // Text already at or past width is returned unchanged.
    if (current < width) padded.append(width - current, ' ');
    return padded;
}

}  // namespace kova
