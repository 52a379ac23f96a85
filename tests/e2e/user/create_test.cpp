// user create: the local checks in their order, the request and the
// Manager's refusals.
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli_case.h"

namespace e2e {
namespace {

// Adds nothing to CliTest, so every test here uses CliTest's `runCase`, `run` and `manager()` and
// its per-test fake Manager as they are.
class UserCreateTest : public CliTest {};

// Reads the clock when a row is built, so each value is fixed before the CLI starts. For example,
// with now at 1700000000, an offset of -3600 gives "1699996400". Appending "000" to the offset-0
// value turns it into a millisecond-sized number.
std::string secondsFromNow(long long offset) { return std::to_string(std::time(nullptr) + offset); }

TEST_F(UserCreateTest, RefusesBadFlagsBeforeAnyCall) {
    // The username set of special characters is narrower than the password set in the next two
    // messages: it has no [, ], #, * or &.
    const std::string invalidName =
        "username contains invalid characters. Only letters, numbers, and special characters (!, @, $, _, ., -) are "
        "allowed";
    const std::string invalidPassword =
        "password contains invalid characters. Only letters, numbers, and special characters (!, [, ], @, #, *, &, $, "
        "_, ., -) are allowed";
    // Expected for "Passw0rd1", which has a letter and a digit but none of the listed special
    // characters.
    const std::string classes =
        "password must contain at least one letter, one number, and one special character (!, [, ], @, #, *, &, $, _, "
        "., -)";
    // One refusal case: the flags that follow "user create" and the exact error text expected.
    struct Row {
        std::vector<std::string> flags;  // after "user create"
        std::string err;
    };
    // The first rows each break one rule. The rows after "The first failing check decides" each
    // break two rules and pin the order. Username comes before password, password before device
    // limit, and device limit before expire. The last row shows expire is checked before the user
    // type, because "-t x" still yields the expire error. Lengths are exact: "abcdefghijklmnopq"
    // is 17 characters and "Pa1!" plus 125 x's is 129.
    const Row rows[] = {
        {{"-p", "Passw0rd!"}, "username cannot be empty"},
        {{"-u", "abcdefghijklmnopq", "-p", "Passw0rd!"},
         "username must be 2-16 characters, got 17 characters"},
        {{"-u", "\xe5\xbc\xa0\xe4\xb8\x89", "-p", "Passw0rd!"}, invalidName},
        {{"-u", "alice"}, "password cannot be empty"},
        {{"-u", "alice", "-p", "Passw0rd1"}, classes},
        {{"-u", "alice", "-p", "Pass w0rd!"}, invalidPassword},
        {{"-u", "alice", "-p", "Pa1!" + std::string(125, 'x')},
         "password must be 8-128 characters, got 129 characters"},
        {{"-u", "alice", "-p", "Passw0rd!", "--device-limit", "0"}, "device limit must be between 1 and 99"},
        {{"-u", "alice", "-p", "Passw0rd!", "--device-limit", "100"},
         "device limit must be between 1 and 99"},
        {{"-u", "alice", "-p", "Passw0rd!", "--device-limit", "-3"}, "device limit must be between 1 and 99"},
        {{"-u", "alice", "-p", "Passw0rd!", "-t", "shortTermUser", "--expire", secondsFromNow(0) + "000"},
         "invalid expire time format. Please use UNIX second (not millisecond)"},
        {{"-u", "alice", "-p", "Passw0rd!", "-t", "shortTermUser", "--expire", secondsFromNow(-3600)},
         "invalid expire time format. Please use UNIX second"},
        {{"-u", "alice", "-p", "Passw0rd!", "-t", "shortTermUser", "--expire", "-1"},
         "invalid expire time format. Please use UNIX second"},
        {{"-u", "alice", "-p", "Passw0rd!", "-t", "shortTermUser"},
         "user type is not regularUser. Must set an expiration time"},
        {{"-u", "alice", "-p", "Passw0rd!", "-t", "regular", "--expire", secondsFromNow(3600)},
         "invalid user type. Must be one of: regularUser, shortTermUser"},
        {{"-u", "alice", "-p", "Passw0rd!", "-t", ""},
         "invalid user type. Must be one of: regularUser, shortTermUser"},
        // The first failing check decides.
        {{"-u", "a", "-p", "short"}, "username must be 2-16 characters, got 1 characters"},
        {{"-u", "alice", "-p", "short", "--device-limit", "0"},
         "password must be 8-128 characters, got 5 characters"},
        {{"-u", "alice", "-p", "Passw0rd!", "--device-limit", "0", "--expire", "-1"},
         "device limit must be between 1 and 99"},
        {{"-u", "alice", "-p", "Passw0rd!", "-t", "x", "--expire", "-1"},
         "invalid expire time format. Please use UNIX second"},
    };
    for (const Row& row : rows) {
        // Labels any failure with the expected error. The three device-limit rows share one text,
        // so a failure among them is told apart only by the loop order.
        SCOPED_TRACE(row.err);
        std::vector<std::string> args = {"user", "create"};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        // The explicit empty call list is what the test name claims: the CLI must refuse before
        // any request reaches the Manager.
        runCase({.args = args, .err = row.err, .calls = std::vector<Call>{}});
    }
}

// The first case shows the defaults the CLI fills in when flags are absent: account_type
// regularUser and device_limit 3. The second case maps --group-name to user_group and
// --enforced-mfa to true. Its password uses only the permitted specials plus one letter and one
// digit.
TEST_F(UserCreateTest, SendsTheFlags) {
    const std::string created = "Successfully created user named 'alice'\n";
    runCase({.args = {"user", "create", "-u", "alice", "-p", "Passw0rd!"},
             .replies = {{"UserCreate", fake::Reply::ok()}},
             .out = created,
             .calls = {{authCall("UserCreate",
                                 R"({"username":"alice","password":"Passw0rd!","account_type":"regularUser",
                                     "device_limit":3})")}}});
    runCase(
        {.args = {"user", "create", "--username", "alice", "--password", "[x]@#*&$._-9", "--group-name",
                  "staff", "--device-limit", "1", "--enforced-mfa"},
         .replies = {{"UserCreate", fake::Reply::ok()}},
         .out = created,
         .calls = {{authCall("UserCreate",
                             R"({"username":"alice","password":"[x]@#*&$._-9","account_type":"regularUser",
                                     "user_group":"staff","device_limit":1,"enforced_mfa":true})")}}});
    // The latest second that still counts as seconds, on a short-term user.
    runCase({.args = {"user", "create", "-u", "alice", "-p", "Passw0rd!", "-t", "shortTermUser", "--expire",
                      "2761730312", "--device-limit", "99"},
             .replies = {{"UserCreate", fake::Reply::ok()}},
             .out = created,
             .calls = {{authCall("UserCreate",
                                 R"({"username":"alice","password":"Passw0rd!","account_type":"shortTermUser",
                                     "expire_at":2761730312,"device_limit":99})")}}});
}

// A regular user given --expire is not refused. The notice is printed before the success line, and
// expire_at is still sent in the request.
TEST_F(UserCreateTest, ExpireTimeOnARegularUserIsSentWithANotice) {
    // One day ahead, so the value passes the check that refuses times not in the future.
    const std::string expire = secondsFromNow(86400);
    runCase({.args = {"user", "create", "-u", "alice", "-p", "Passw0rd!", "--expire", expire},
             .replies = {{"UserCreate", fake::Reply::ok()}},
             .out = "The chosen user type is `regular`, expire time will be ignored\n"
                    "Successfully created user named 'alice'\n",
             .calls = {{authCall("UserCreate", R"({"username":"alice","password":"Passw0rd!",
                                                   "account_type":"regularUser","device_limit":3,"expire_at":)" +
                                                   expire + "}")}}});
}

// Local time is UTC+8 without daylight-saving time: no zone database needed.
const std::map<std::string, std::optional<std::string>> kUtcPlus8 = {{"TZ", "CST-8"}};

// Every expected value assumes the UTC+8 zone from kUtcPlus8. For example, "2050-01-01" as local
// midnight is 2524608000 minus 8 × 3600, giving 2524579200.
TEST_F(UserCreateTest, ExpireAtSendsUnixSeconds) {
    struct Row {
        std::vector<std::string> flags;  // after "user create -u alice -p Passw0rd!"
        std::string accountType;
        long long expireAt;
    };
    const std::string created = "Successfully created user named 'alice'\n";
    const std::string notice = "The chosen user type is `regular`, expire time will be ignored\n";
    // The +01:00 row's 08:00 is 07:00 UTC, which is 2524608000 + 25200 = 2524633200. Its .900
    // fraction does not appear in the value sent. "2050-01-01 08:30:15" local is 00:30:15 UTC,
    // which is 2524609815.
    const Row rows[] = {
        // A date is local midnight; an RFC 3339 time keeps its offset.
        {{"-t", "shortTermUser", "--expire-at", "2050-01-01"}, "shortTermUser", 2524579200},
        {{"-t", "shortTermUser", "--expire-at", "2050-01-01T00:00:00Z"}, "shortTermUser", 2524608000},
        {{"-t", "shortTermUser", "--expire-at", "2050-01-01T08:00:00.900+01:00"},
         "shortTermUser",
         2524633200},
        // The latest expire time --expire takes.
        {{"-t", "shortTermUser", "--expire-at", "2057-07-07T11:18:32Z"}, "shortTermUser", 2761730312},
        // A regular user gets the notice, as with --expire.
        {{"--expire-at", "2050-01-01 08:30:15"}, "regularUser", 2524609815},
    };
    for (const Row& row : rows) {
        // The last flag is the --expire-at value, which is distinct on every row, unlike the
        // expected outputs.
        SCOPED_TRACE(row.flags.back());
        std::vector<std::string> args = {"user", "create", "-u", "alice", "-p", "Passw0rd!"};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        // Only the regularUser row expects the notice ahead of the success line. The expected JSON
        // is assembled per row from the account type and expireAt.
        runCase({.args = args,
                 .replies = {{"UserCreate", fake::Reply::ok()}},
                 .env = kUtcPlus8,
                 .out = (row.accountType == "regularUser" ? notice : "") + created,
                 .calls = {{authCall("UserCreate",
                                     R"({"username":"alice","password":"Passw0rd!","account_type":")" +
                                         row.accountType + R"(","device_limit":3,"expire_at":)" +
                                         std::to_string(row.expireAt) + "}")}}});
    }

    // A duration counts forward from now.
    const std::time_t before = std::time(nullptr);
    // Uses `run` rather than `runCase` because the exact expire_at depends on when the CLI reads
    // the clock. It is checked against bounds instead.
    const RunResult r = run({.args = {"user", "create", "-u", "alice", "-p", "Passw0rd!", "-t",
                                      "shortTermUser", "--expire-at", "90d"},
                             .replies = {{"UserCreate", fake::Reply::ok()}}});
    // before and after bracket the whole run, so the CLI's own "now" lies between them. The sent
    // value must therefore fall within [before, after] plus 90 × 86400 = 7776000 seconds.
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(r.out, created);
    const auto calls = manager()->calls();
    // Stops the test before calls[0] is read when no request, or more than one, was made.
    ASSERT_EQ(calls.size(), 1u);
    // int64 fields are strings in the JSON mapping.
    const long long expireAt = std::stoll(nlohmann::json::parse(calls[0].json).value("expire_at", "0"));
    EXPECT_GE(expireAt, before + 90 * 86400);
    EXPECT_LE(expireAt, after + 90 * 86400);
}

// Every case expects no request at all. Each is refused locally, as in
// RefusesBadFlagsBeforeAnyCall.
TEST_F(UserCreateTest, ExpireAtRefusals) {
    const std::string forms =
        "want a duration such as 90d, a date (2026-12-01), a local date and time (2026-12-01 08:30) or an "
        "RFC 3339 time";
    // Same text as --expire's past-time refusal, so a past --expire-at reads like a past --expire.
    const std::string past = "invalid expire time format. Please use UNIX second";
    // Appended after the quoted input. "2057-07-07T11:18:33Z" is one second past 2761730312, the
    // latest value SendsTheFlags shows being accepted.
    const std::string tooLate = "later than the latest expire time, 2057-07-07 11:18:32 UTC";
    struct Row {
        std::vector<std::string> flags;  // after "user create"
        std::string err;
    };
    // "2060-01-01 12:00" is read in the UTC+8 zone and is still too late. Either order of --expire
    // and --expire-at is refused. The last two rows pin the order: the device limit fails before
    // "x" is parsed, and the past time fails before the bad "-t x" is reached.
    const Row rows[] = {
        // Now is not in the future.
        {{"-u", "alice", "-p", "Passw0rd!", "-t", "shortTermUser", "--expire-at", "0s"}, past},
        // No later than --expire goes.
        {{"-u", "alice", "-p", "Passw0rd!", "-t", "shortTermUser", "--expire-at", "2057-07-07T11:18:33Z"},
         "invalid --expire-at \"2057-07-07T11:18:33Z\": " + tooLate},
        {{"-u", "alice", "-p", "Passw0rd!", "-t", "shortTermUser", "--expire-at", "2060-01-01 12:00"},
         "invalid --expire-at \"2060-01-01 12:00\": " + tooLate},
        {{"-u", "alice", "-p", "Passw0rd!", "-t", "shortTermUser", "--expire-at", "9223372036854s"},
         "invalid --expire-at \"9223372036854s\": " + tooLate},
        {{"-u", "alice", "-p", "Passw0rd!", "--expire-at", "2050-01-01", "--expire", "2524608000"},
         "--expire-at cannot be combined with --expire"},
        {{"-u", "alice", "-p", "Passw0rd!", "--expire", "0", "--expire-at", "90d"},
         "--expire-at cannot be combined with --expire"},
        {{"-u", "alice", "-p", "Passw0rd!", "--expire-at", "2020-01-01"}, past},
        // The epoch itself is past too, not "no expire time".
        {{"-u", "alice", "-p", "Passw0rd!", "-t", "shortTermUser", "--expire-at", "1970-01-01T00:00:00Z"},
         past},
        // No millisecond timestamps, nor seconds: those are --expire's.
        {{"-u", "alice", "-p", "Passw0rd!", "--expire-at", "2524608000000"},
         "invalid --expire-at \"2524608000000\": " + forms},
        {{"-u", "alice", "-p", "Passw0rd!", "--expire-at", "2524608000"},
         "invalid --expire-at \"2524608000\": " + forms},
        {{"-u", "alice", "-p", "Passw0rd!", "--expire-at", "tomorrow"},
         "invalid --expire-at \"tomorrow\": " + forms},
        // In the order of the checks: the device limit first, the user type after.
        {{"-u", "alice", "-p", "Passw0rd!", "--device-limit", "0", "--expire-at", "x"},
         "device limit must be between 1 and 99"},
        {{"-u", "alice", "-p", "Passw0rd!", "-t", "x", "--expire-at", "2020-01-01"}, past},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags.back());
        std::vector<std::string> args = {"user", "create"};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        // The zone is fixed here too, so the local date and date-time forms are read the same way
        // on any host.
        runCase({.args = args, .env = kUtcPlus8, .err = row.err, .calls = std::vector<Call>{}});
    }
}

TEST_F(UserCreateTest, Refusals) {
    // These flags pass every local check, so each case reaches the fake Manager and only its reply
    // decides the error.
    const std::vector<std::string> args = {"user", "create", "-u", "alice", "-p", "Passw0rd!"};
    // The Manager's password-policy refusal gets the full policy, not its words.
    runCase(
        {.args = args,
         .replies = {{"UserCreate", fake::Reply::error(grpc::StatusCode::INVALID_ARGUMENT,
                                                       "password does not match regexp pattern")}},
         .err =
             "password must be 8-128 characters and contain at least one letter, one number, and one special "
             "character (!, [, ], @, #, *, &, $, _, ., -)"});
    // The ALREADY_EXISTS detail carries a JSON object. Only its errorReason appears after "user
    // creation failed: ", while errorCode and errorMsg are dropped.
    runCase(
        {.args = args,
         .replies =
             {{"UserCreate",
               fake::Reply::error(
                   grpc::StatusCode::ALREADY_EXISTS,
                   R"(create: desc = {"errorCode":409,"errorMsg":"exists","errorReason":"user alice exists"})")}},
         .err = "user creation failed: user alice exists"});
}

}  // namespace
}  // namespace e2e
