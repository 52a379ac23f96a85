// Moments as people write them on a command line: a duration from now, a
// date, a date and time (local, or RFC 3339 with its own offset) or a
// 13-digit millisecond timestamp. Local forms are read in the process's
// time zone (TZ).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// A moment to the millisecond; unlike system_clock's own time points it
// reaches every year a date form can name.
using WhenTime = std::chrono::sys_time<std::chrono::milliseconds>;

// The present, to the millisecond.
WhenTime whenNow();

// Which way a duration counts from now.
enum class WhenDirection { back, forward };

// The forms a text may take besides the durations, dates and times that
// every text may take.
struct WhenForms {
    WhenDirection durations = WhenDirection::back;
    bool milliseconds = false;  // 13 digits: milliseconds since the epoch
};

// The moment text names, or nothing when it is none of the forms or lies
// beyond what a millisecond count holds:
// - a duration from now: one or more <count><unit>, unit s, m, h, d (24 h)
//   or w (7 d): "90s", "2w", "1d12h";
// - a date, "2026-12-01": local midnight;
// - a date and time, "2026-12-01 08:30" or "2026-12-01T08:30:15.250" (T or
//   a space, seconds and their fraction optional): local time, or, followed
//   by "Z" or an offset such as "+02:00", that moment (RFC 3339);
// - when forms allow it, 13 digits: milliseconds since the epoch.
// A local time that a daylight-saving change skips or repeats is read as
// mktime reads it.
std::optional<WhenTime> parseWhen(std::string_view text, const WhenForms& forms, WhenTime now);

// The forms for a refusal: "a duration such as 2h or 7d, a date
// (2026-12-01), a local date and time (2026-12-01 08:30) or an RFC 3339 time".
std::string describeWhenForms(const WhenForms& forms);

}  // namespace util
