// The filter vocabulary every audit command shares: the time span with its
// optional explicit times, the three comma lists of filter words, the local
// checks and their messages, and how flag values become request fields,
// alone or merged with a saved template.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "client/app.h"
#include "util/error.h"

namespace kova {

// The period: a time-span word, and explicit times in milliseconds since
// the epoch (0 means not given).
struct TimeSpanFlags {
    std::string timespan = "threeDay";
    int64_t startTime = 0;
    int64_t endTime = 0;
};

// The three comma lists of filter words.
struct FilterListFlags {
    std::string userTypes = "all";
    std::string eventTypes = "all";
    std::string riskLevels = "all";
};

// Every filter of the log listing and the export.
struct LogFilterFlags {
    std::string templateId;
    std::string username;
    std::string device;
    std::string virtualIP;
    FilterListFlags lists;
    TimeSpanFlags span;
};

inline constexpr std::string_view kTimespanUsage =
    "Timespan type. Default to three days, could choose 'oneWeek', 'oneMonth' or 'selfDefine'";
inline constexpr std::string_view kUsernameUsage = "filter username";

// --timespan/-t, --start-time/-s and --end-time/-e.
void addTimeSpanFlags(cli::Command& cmd, TimeSpanFlags& flags,
                      std::string_view timespanUsage = kTimespanUsage);
// --since and --until, the span as moments people write, and a pre-run step
// that turns them into a self-defined span, so that the span checks and the
// template merge treat it as given times. Call after addTimeSpanFlags and
// before adding the command's own checks.
void addSinceUntilFlags(cli::Command& cmd, TimeSpanFlags& flags);
// --user-type, --event-type and --risk-level.
void addFilterListFlags(cli::Command& cmd, FilterListFlags& flags);
// --template-id/-i, --username, --device, --virtual-ip, the lists and the
// span, --since and --until included.
void addLogFilterFlags(cli::Command& cmd, LogFilterFlags& flags);

// The time-span word, then, for "selfDefine", both times of 13 characters
// with the start first.
util::Status checkTimeSpan(const TimeSpanFlags& flags);
// Both times with a word other than "selfDefine": the template commands
// refuse them (the others print a notice, below).
util::Status checkExplicitTimesNeedSelfDefine(const TimeSpanFlags& flags);
// Only one of the two times given (the template update refuses that).
util::Status checkTimesTogether(const TimeSpanFlags& flags);
// checkTimeSpan, then, for both times with a word other than "selfDefine",
// a notice that they may be ignored: the statistics commands' whole pre-run
// check. The times are still sent.
util::Status checkTimeSpanWithNotice(std::ostream& out, const TimeSpanFlags& flags);

// Every stripped, non-empty piece of each list must be one of its words.
util::Status checkFilterWords(const FilterListFlags& flags);
// The log commands' time-span and filter-word checks.
util::Status checkLogFilters(std::ostream& out, const LogFilterFlags& flags);

// The parser keeps only the last of repeated list flags, which would drop
// values silently, so repeating one as a separate word is refused.
util::Status checkRepeatedListFlags(const cli::FlagSet& given);

// The word as given; both times when both are non-zero, else no range.
pb::Audit::TimeRange timeRange(const TimeSpanFlags& flags);
// A flag's comma list as the request carries it (splitFilterEmpty on ',').
void setList(google::protobuf::RepeatedPtrField<std::string>* field, std::string_view text);

// The first template whose id equals id byte for byte, or nullptr.
const pb::Audit::Template::Info* findTemplate(const pb::Audit::Template::List& list, std::string_view id);

// How a failed template listing is shown: the Manager's description, or the
// call's whole status text.
enum class TemplateListError { described, statusText };

// The request of the log listing and the export (page fields left 0): the
// flags alone, or, with a template id, the template's filters wherever the
// flags stay at their defaults. Lists the templates with accessToken then.
util::Result<pb::Audit::Log::ListRequest> buildLogRequest(App& app, const std::string& accessToken,
                                                          const LogFilterFlags& flags,
                                                          TemplateListError errorStyle);

// The stored access token and the request built with it: how the log
// listing, its follow and the export start.
struct AuthorizedLogRequest {
    std::string accessToken;
    pb::Audit::Log::ListRequest request;
};
util::Result<AuthorizedLogRequest> loadLogRequest(App& app, const LogFilterFlags& flags,
                                                  TemplateListError errorStyle);

}  // namespace kova
