/*
 * Turns the audit commands' filter flags into checked values and request fields. The flag helpers
 * bind each flag to a field of the caller's TimeSpanFlags, FilterListFlags or LogFilterFlags.
 * --since and --until go into a heap-held SinceUntil, and a pre-run step later rewrites them as a
 * self-defined span. The check functions test the span word, its explicit times and the comma
 * lists against the fixed vocabularies below. buildLogRequest copies the flags straight into a
 * ListRequest, or, given a template id, lists the templates, finds that id and merges the
 * template's filters under the flags; loadLogRequest adds the stored access token.
 */
#include "cmd/audit/shared/filters.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "client/call.h"
#include "client/errors.h"
#include "cmdutil/split.h"
#include "cmdutil/when_flag.h"
#include "text/utf8.h"

namespace kova {
namespace {

// The span words checkTimeSpan accepts; only "selfDefine" goes on to require explicit times.
constexpr std::array<std::string_view, 4> kTimeSpans = {"threeDay", "oneWeek", "oneMonth", "selfDefine"};

// Each filter vocabulary includes "all", the flags' default, so an untouched flag passes
// firstUnknownWord, while the error messages name only the other words.
constexpr std::array<std::string_view, 5> kUserTypes = {"all", "networkAdmin", "serviceAdmin",
                                                        "shortTermUser", "regularUser"};
constexpr std::array<std::string_view, 7> kEventTypes = {"all",
                                                         "authentication",
                                                         "networkManagement",
                                                         "userManagement",
                                                         "serviceManagement",
                                                         "configManagement",
                                                         "serviceAccess"};
constexpr std::array<std::string_view, 5> kRiskLevels = {"all", "high", "mid", "low", "normal"};

// Exact, case-sensitive comparison: "oneweek" is not "oneWeek" and is refused.
template <size_t N>
bool isOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
    return std::ranges::find(words, word) != words.end();
}

// Characters of the decimal text, a minus sign included.
size_t decimalLength(int64_t value) { return fmt::formatted_size("{}", value); }

// The first piece of text (split at ',', stripped, empty pieces skipped)
// that is not one of words, if any.
template <size_t N>
std::optional<std::string_view> firstUnknownWord(std::string_view text,
                                                 const std::array<std::string_view, N>& words) {
    // Each pass takes the text up to the next comma (the whole rest when there is none) and trims
    // it. For "high, ,bad" the pieces are "high" (known), "" (skipped) and "bad", which is
    // returned. An empty text gives one empty piece and then nullopt.
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view piece = text::trimSpace(text.substr(0, comma));
        if (!piece.empty() && !isOneOf(piece, words)) return piece;
        if (comma == std::string_view::npos) return std::nullopt;
        // comma + 1 skips the comma itself; a trailing comma as in "high," leaves an empty text,
        // whose empty piece meets npos and ends the loop with nullopt.
        text.remove_prefix(comma + 1);
    }
}

// Both times non-zero under any word but "selfDefine": checkExplicitTimesNeedSelfDefine refuses
// this case and checkTimeSpanWithNotice only warns. A single time alone does not count here;
// checkTimesTogether handles that.
bool explicitTimesWithoutSelfDefine(const TimeSpanFlags& flags) {
    return flags.startTime != 0 && flags.endTime != 0 && flags.timespan != "selfDefine";
}

// The times a span carries: 13-digit millisecond timestamps.
constexpr int64_t kEarliestSpanMillis = 1'000'000'000'000;  // 2001-09-09 01:46:40 UTC
// Both bounds are 13-digit numbers, so any moment spanMillis accepts also passes checkTimeSpan's
// 13-character length test.
constexpr int64_t kLatestSpanMillis = 9'999'999'999'999;    // 2286-11-20 17:46:39.999 UTC

// One set of forms serves both flags, so --until takes exactly the forms --since does.
constexpr util::WhenForms kSpanForms{.durations = util::WhenDirection::back, .milliseconds = true};

// A --since or --until moment as a span time.
util::Result<int64_t> spanMillis(std::string_view flag, const std::string& value, util::WhenTime now) {
    auto when = parseWhenFlag(flag, value, kSpanForms, now);
    if (!when.ok()) return when.error();
    const int64_t millis = when->time_since_epoch().count();
    // An out-of-range moment is refused here rather than left for checkTimeSpan, so the message
    // can name the flag and the text as typed.
    if (millis < kEarliestSpanMillis || millis > kLatestSpanMillis) {
        return invalidFlagValue(flag, value, "the time must lie between 2001-09-09 and 2286-11-20");
    }
    return millis;
}

// --since and --until as typed.
struct SinceUntil {
    std::string since;
    std::string until;
};

// --since and --until as a self-defined span; --since alone runs until now.
util::Status applySinceUntil(const cli::FlagSet& given, const SinceUntil& typed, TimeSpanFlags& flags) {
    // Only flags the user set count. With neither set, the step returns at once and -t, -s and -e
    // stay as parsed.
    const bool since = given.changed("since");
    const bool until = given.changed("until");
    if (!since && !until) return {};
    // A conflict error names --since when it was given, otherwise --until.
    const std::string_view flag = since ? "since" : "until";
    // Mixing in any of the older span flags is refused, because this step overwrites all three
    // span fields.
    for (const char* other : {"timespan", "start-time", "end-time"}) {
        if (given.changed(other)) return combinedFlagsError(flag, other);
    }
    if (!since) return util::Error("--until needs --since: a span needs its start");
    // A single now serves both parses, so a relative --since and the default end share one
    // instant: --since 2h alone spans from now minus two hours to that same now.
    const util::WhenTime now = util::whenNow();
    auto start = spanMillis("since", typed.since, now);
    if (!start.ok()) return start.error();
    auto end =
        until ? spanMillis("until", typed.until, now) : util::Result<int64_t>(now.time_since_epoch().count());
    if (!end.ok()) return end.error();
    // The flags are written only after both parses succeed, so a failure leaves them exactly as
    // parsed.
    flags.timespan = "selfDefine";
    flags.startTime = *start;
    flags.endTime = *end;
    return {};
}

void printExplicitTimesNotice(std::ostream& out) {
    fmt::print(out,
               "You've set a start time and end time, but did NOT set a timespan\n"
               "\t\t\t\tPlease set timespan to 'selfDefine' or the start/end time will be ignored.\n");
}

// Lists every template; id appears only in the error text. errorStyle picks grpcErrorDesc's
// message or the whole statusText.
util::Result<pb::Audit::Template::List> listTemplates(App& app, const std::string& accessToken,
                                                      const std::string& id, TemplateListError errorStyle) {
    pb::Audit::Template::List list;
    const grpc::Status status =
        callForStatus(app, &accessToken, &ManagerClient::AuditListTemplates, pb::Empty(), list);
    if (status.ok()) return list;
    const std::string reason =
        errorStyle == TemplateListError::described ? grpcErrorDesc(status).message() : statusText(status);
    return util::errorf("failed to get audit log template of id {}: {}", id, reason);
}

// Flags left at "all" take the template's list; any other text replaces it whole.
void mergeList(google::protobuf::RepeatedPtrField<std::string>* field, const std::string& flag,
               const google::protobuf::RepeatedPtrField<std::string>& fromTemplate) {
    // Only the exact text "all" defers to the template. "high" replaces the template's list with
    // ["high"], and "all,high" is not "all", so setList stores both words.
    if (flag == "all") {
        *field = fromTemplate;
    } else {
        setList(field, flag);
    }
}

// The flags win wherever they differ from their defaults: a non-empty username, each list not left
// at "all", a span word other than "threeDay", and both explicit times. The caller sets device and
// virtual IP from the flags alone.
void mergeTemplate(pb::Audit::Log::ListRequest& request, const LogFilterFlags& flags,
                   const pb::Audit::Template::Info& tmpl) {
    request.set_username(!flags.username.empty() ? flags.username : tmpl.username());
    mergeList(request.mutable_user_types(), flags.lists.userTypes, tmpl.user_types());
    mergeList(request.mutable_event_types(), flags.lists.eventTypes, tmpl.event_types());
    mergeList(request.mutable_risk_levels(), flags.lists.riskLevels, tmpl.risk_levels());

    // A template without a time range reads as an empty one.
    const pb::Audit::TimeRange& saved = tmpl.time_range();
    pb::Audit::TimeRange* range = request.mutable_time_range();
    // "threeDay" is the flag default and is read as not given: the template's saved type wins, and
    // "threeDay" is used only when the template saved none.
    if (flags.span.timespan == "threeDay") {
        range->set_type(!saved.type().empty() ? saved.type() : "threeDay");
    } else {
        range->set_type(flags.span.timespan);
    }
    // Both flag times replace the saved range. Otherwise the saved range is copied whole,
    // whichever word set the type above.
    if (flags.span.startTime != 0 && flags.span.endTime != 0) {
        range->add_range(flags.span.startTime);
        range->add_range(flags.span.endTime);
    } else {
        *range->mutable_range() = saved.range();
    }
}

}  // namespace

// The defaults match TimeSpanFlags' initializers; a time of 0 reads as not given everywhere in
// this file.
void addTimeSpanFlags(cli::Command& cmd, TimeSpanFlags& flags, std::string_view timespanUsage) {
    cmd.flags().stringVar(&flags.timespan, "timespan", "t", "threeDay", std::string(timespanUsage));
    cmd.flags().int64Var(&flags.startTime, "start-time", "s", 0,
                         "Start time in 13-digit unix timestamp (milliseconds), e.g., 1761197787000");
    cmd.flags().int64Var(&flags.endTime, "end-time", "e", 0,
                         "End time in 13-digit unix timestamp (milliseconds), e.g., 1761897787000");
}

void addSinceUntilFlags(cli::Command& cmd, TimeSpanFlags& flags) {
    // The texts matter only to the pre-run step, which keeps them.
    auto typed = std::make_shared<SinceUntil>();
    cmd.flags().stringVar(
        &typed->since, "since", "", "",
        "Start of the span, instead of -t, -s and -e: a duration back from now (90s, 30m, 2h, "
        "7d, 2w, 1d12h), a date (2026-12-01, local midnight), a local date and time "
        "(2026-12-01 08:30, 2026-12-01T08:30:15), an RFC 3339 time (2026-12-01T08:30:00Z, "
        "2026-12-01T08:30:00+02:00) or a 13-digit millisecond timestamp. Local means the "
        "local time zone (TZ)");
    cmd.flags().stringVar(&typed->until, "until", "", "",
                          "End of the span that --since starts, in the same forms (default: now)");
    cmd.addPreRun([typed, &flags](cli::Command& self, const cli::Args&) {
        return applySinceUntil(self.flags(), *typed, flags);
    });
}

void addFilterListFlags(cli::Command& cmd, FilterListFlags& flags) {
    // Each default is "all", matching FilterListFlags and the vocabularies, so an untouched list
    // passes checkFilterWords and defers to a template.
    cmd.flags().stringVar(&flags.userTypes, "user-type", "", "all",
                          "filter user type, choose from 'networkAdmin', 'serviceAdmin', 'shortTermUser', "
                          "'regularUser', separate by comma");
    cmd.flags().stringVar(
        &flags.eventTypes, "event-type", "", "all",
        "filter event type, choose from 'authentication', 'networkManagement', 'userManagement', "
        "'serviceManagement', 'configManagement', 'serviceAccess', separate by comma");
    cmd.flags().stringVar(&flags.riskLevels, "risk-level", "", "all",
                          "filter risk level, choose from 'high', 'mid', 'low', 'normal', separate by comma");
}

void addLogFilterFlags(cli::Command& cmd, LogFilterFlags& flags) {
    cmd.flags().stringVar(&flags.templateId, "template-id", "i", "", "filter using existing template ID");
    cmd.flags().stringVar(&flags.username, "username", "", "", std::string(kUsernameUsage));
    cmd.flags().stringVar(&flags.device, "device", "", "", "filter by device");
    cmd.flags().stringVar(&flags.virtualIP, "virtual-ip", "", "", "filter by virtual IP");
    addFilterListFlags(cmd, flags.lists);
    addTimeSpanFlags(cmd, flags.span);
    addSinceUntilFlags(cmd, flags.span);
}

// Any word other than "selfDefine" is accepted without looking at the times.
util::Status checkTimeSpan(const TimeSpanFlags& flags) {
    if (!isOneOf(flags.timespan, kTimeSpans)) {
        return util::errorf(
            "invalid time span '{}'. Must be one of: 'threeDay', 'oneWeek', 'oneMonth', 'selfDefine'",
            flags.timespan);
    }
    if (flags.timespan != "selfDefine") return {};
    if (flags.startTime == 0 || flags.endTime == 0) {
        return util::Error(
            "time span is self-define. Must set start & end time (13-digit millisecond timestamp)");
    }
    // A count of 12, for example, gives "got 12 digits". A negative time counts its minus sign, so
    // -100000000000 has 13 characters and passes this test.
    if (size_t length = decimalLength(flags.startTime); length != 13) {
        return util::errorf(
            "start time must be a 13-digit millisecond timestamp, got {} digits. Example: 1761197787000",
            length);
    }
    if (size_t length = decimalLength(flags.endTime); length != 13) {
        return util::errorf(
            "end time must be a 13-digit millisecond timestamp, got {} digits. Example: 1761897787000",
            length);
    }
    // Equal times are refused too, since the test is >=.
    if (flags.startTime >= flags.endTime) return util::Error("start time must be earlier than end time");
    return {};
}

util::Status checkExplicitTimesNeedSelfDefine(const TimeSpanFlags& flags) {
    if (!explicitTimesWithoutSelfDefine(flags)) return {};
    return util::Error(
        "when using --start-time (-s) and --end-time (-e), you must set --timespan to 'selfDefine'. "
        "Please add: -t selfDefine");
}

util::Status checkTimesTogether(const TimeSpanFlags& flags) {
    // Passes when both times are set or neither is. -s alone compares true with false and fails.
    if ((flags.startTime != 0) == (flags.endTime != 0)) return {};
    return util::Error("--start-time (-s) and --end-time (-e) must be specified together");
}

util::Status checkTimeSpanWithNotice(std::ostream& out, const TimeSpanFlags& flags) {
    if (util::Status status = checkTimeSpan(flags); !status.ok()) return status;
    // The notice is printed to out only after the checks pass, and the status stays ok.
    if (explicitTimesWithoutSelfDefine(flags)) printExplicitTimesNotice(out);
    return {};
}

// The lists are checked in a fixed order (user types, event types, risk levels), and only the
// first unknown word is reported: "--risk-level high,urgent" reports 'urgent'.
util::Status checkFilterWords(const FilterListFlags& flags) {
    if (auto word = firstUnknownWord(flags.userTypes, kUserTypes)) {
        return util::errorf(
            "invalid user type '{}'. Must be one of: 'networkAdmin', 'serviceAdmin', 'shortTermUser', 'regularUser'",
            *word);
    }
    if (auto word = firstUnknownWord(flags.eventTypes, kEventTypes)) {
        return util::errorf(
            "invalid event type '{}'. Must be one of:'authentication', 'networkManagement', 'userManagement', "
            "'serviceManagement', 'configManagement', 'serviceAccess'",
            *word);
    }
    if (auto word = firstUnknownWord(flags.riskLevels, kRiskLevels)) {
        return util::errorf("invalid risk level '{}'. Must be one of:'high', 'mid', 'low', 'normal'", *word);
    }
    return {};
}

util::Status checkLogFilters(std::ostream& out, const LogFilterFlags& flags) {
    // The span is checked first, so a span error hides any bad filter word.
    if (util::Status status = checkTimeSpanWithNotice(out, flags.span); !status.ok()) return status;
    return checkFilterWords(flags.lists);
}

util::Status checkRepeatedListFlags(const cli::FlagSet& given) {
    for (const char* name : {"event-type", "user-type", "risk-level"}) {
        // Counts each time the flag appears: --event-type a --event-type b is refused, while
        // --event-type a,b is one value and passes.
        if (given.wordCount(name) > 1) {
            return util::errorf(
                "parameter --{0} can only be specified once. To specify multiple values, use comma separation, "
                "e.g., --{0} value1,value2,value3",
                name);
        }
    }
    return {};
}

// The word is copied unchecked. A single non-zero time gives a type with an empty range.
pb::Audit::TimeRange timeRange(const TimeSpanFlags& flags) {
    pb::Audit::TimeRange range;
    range.set_type(flags.timespan);
    if (flags.startTime != 0 && flags.endTime != 0) {
        range.add_range(flags.startTime);
        range.add_range(flags.endTime);
    }
    return range;
}

void setList(google::protobuf::RepeatedPtrField<std::string>* field, std::string_view text) {
    // Cleared first so the field holds only this text's pieces. Nothing here checks them against
    // the vocabularies, so the default "all" is sent as the word "all".
    field->Clear();
    for (std::string& piece : splitFilterEmpty(text, ',')) field->Add(std::move(piece));
}

// The pointer refers into list and is valid only while list lives.
const pb::Audit::Template::Info* findTemplate(const pb::Audit::Template::List& list, std::string_view id) {
    for (const auto& tmpl : list.templates()) {
        if (tmpl.audit_id() == id) return &tmpl;
    }
    return nullptr;
}

util::Result<pb::Audit::Log::ListRequest> buildLogRequest(App& app, const std::string& accessToken,
                                                          const LogFilterFlags& flags,
                                                          TemplateListError errorStyle) {
    pb::Audit::Log::ListRequest request;
    request.set_device(flags.device);
    request.set_virtual_ip(flags.virtualIP);
    // Without a template id, the request comes from the flags alone, and no server call is made.
    if (flags.templateId.empty()) {
        request.set_username(flags.username);
        setList(request.mutable_user_types(), flags.lists.userTypes);
        setList(request.mutable_event_types(), flags.lists.eventTypes);
        setList(request.mutable_risk_levels(), flags.lists.riskLevels);
        *request.mutable_time_range() = timeRange(flags.span);
        return request;
    }
    auto list = listTemplates(app, accessToken, flags.templateId, errorStyle);
    if (!list.ok()) return list.error();
    // tmpl points into *list, which lives until this function returns, so mergeTemplate reads it
    // safely.
    const pb::Audit::Template::Info* tmpl = findTemplate(*list, flags.templateId);
    if (!tmpl) return util::errorf("no template matching given id {} found, please retry", flags.templateId);
    mergeTemplate(request, flags, *tmpl);
    return request;
}

util::Result<AuthorizedLogRequest> loadLogRequest(App& app, const LogFilterFlags& flags,
                                                  TemplateListError errorStyle) {
    // The tokens are loaded first, so a missing or unreadable token store fails before any
    // template call.
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    auto request = buildLogRequest(app, tokens->accessToken, flags, errorStyle);
    if (!request.ok()) return request.error();
    return AuthorizedLogRequest{tokens->accessToken, *std::move(request)};
}

}  // namespace kova
