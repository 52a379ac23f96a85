// user admin-list and user list: requests, paging and the tables.
#include <string>

#include "cli_case.h"

namespace e2e {
namespace {

// Adds nothing to CliTest; each case hands runCase the command words, the replies queued per
// method, and the stdout, error and request calls it expects.
class UserListTest : public CliTest {};

// A JSON fragment rather than a whole object: the "users" key and its array, which adminPage
// splices into a reply. It holds one admin of each account type.
const char* const kAdmins = R"("users":[
    {"username":"root","user_status":"active","account_type":"networkAdmin"},
    {"username":"ops-lead","user_status":"disabled","account_type":"serviceAdmin"}])";
// The table kAdmins renders to. Each column is as wide as its widest cell plus two spaces. For
// example, "disabled" has 8 letters, so "active" is padded to 10.
const char* const kAdminTable =
    "USERNAME  STATUS    TYPE\n"
    "--------  ------    ----\n"
    "root      active    networkAdmin\n"
    "ops-lead  disabled  serviceAdmin\n";

// The listings for an empty reply, as the filter cases get.
const char* const kNoAdmins =
    "\nFiltered Admins: 0 | Total Admins: 0 | Active Admins: 0 | Online Admins: 0\n\n"
    "USERNAME  STATUS  TYPE\n--------  ------  ----\n\nPage 0 of 0 (Page Size: 0)\n";
// The user listing has seven columns to the admin listing's three. Here the reply has no body, so
// the footer reads page 0 and page size 0. The footer takes these from the reply, not from the
// flags: the filter cases ask for page_size 10 and still expect "(Page Size: 0)".
const char* const kNoUsers =
    "\nFiltered Users: 0 | Total Users: 0 | Active Users: 0 | Online Users: 0\n\n"
    "USERNAME  GROUP  STATUS  TYPE  DEVICECOUNT  EXPIRE TIME  ENFORCEDMFA\n"
    "--------  -----  ------  ----  -----------  -----------  -----------\n"
    "\nPage 0 of 0 (Page Size: 0)\n";

// "total" feeds the Filtered count and the page count: 120 at 50 a page rounds up to 3 pages.
// base_info feeds Total, Active and Online. Every page carries the same two rows.
std::string adminPage(int page) {
    return R"({"total":120,"page":)" + std::to_string(page) +
           R"(,"page_size":50,"base_info":{"total_user":130,"activated_user":100,"online_user":7},)" +
           kAdmins + "}";
}

// Pages 1 to 3 of the 120 matches are listed; page 4 is refused once the reply is in.
TEST_F(UserListTest, AdminPagesOfAHundredAndTwentyMatches) {
    // SCOPED_TRACE tags a failure with the page it came from. Without --permission the request
    // asks for both admin account types, 50 to a page.
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        runCase(
            {.args = {"user", "admin-list", "--page", std::to_string(page)},
             .replies = {{"AdminUserList", fake::Reply::ok(adminPage(page))}},
             .out = "\nFiltered Admins: 120 | Total Admins: 130 | Active Admins: 100 | Online Admins: 7\n\n" +
                    std::string(kAdminTable) + "\nPage " + std::to_string(page) + " of 3 (Page Size: 50)\n",
             .calls = {
                 {authCall("AdminUserList",
                           R"({"page":)" + std::to_string(page) +
                               R"(,"page_size":50,"account_type":["networkAdmin","serviceAdmin"]})")}}});
    }
    // The reply is still queued because the range check runs after the call: ceil(120/50) = 3
    // pages, so page 4 fails, and the message quotes the filtered total and the page size.
    runCase({.args = {"user", "admin-list", "--page", "4"},
             .replies = {{"AdminUserList", fake::Reply::ok(adminPage(4))}},
             .err = "page number 4 is out of range. Total pages: 3 (Filtered admins: 120, Page size: 50)"});
}

// A reply with no "total" counts as zero matches. Page 1 is still shown, as "Page 1 of 0", because
// the reply itself says page 1 and page_size 50.
TEST_F(UserListTest, EmptyResults) {
    const char* const empty = R"({"page":1,"page_size":50})";
    runCase({.args = {"user", "admin-list"},
             .replies = {{"AdminUserList", fake::Reply::ok(empty)}},
             .out = "\nFiltered Admins: 0 | Total Admins: 0 | Active Admins: 0 | Online Admins: 0\n\n"
                    "USERNAME  STATUS  TYPE\n--------  ------  ----\n\nPage 1 of 0 (Page Size: 50)\n"});
    // With zero matches, any page past 1 is refused. The message reads "No admins found" instead
    // of the total-pages form.
    runCase({.args = {"user", "admin-list", "--page", "2"},
             .replies = {{"AdminUserList", fake::Reply::ok()}},
             .err = "page number 2 is out of range. No admins found"});
    runCase({.args = {"user", "list"},
             .replies = {{"RegularUserList", fake::Reply::ok(empty)}},
             .out = "\nFiltered Users: 0 | Total Users: 0 | Active Users: 0 | Online Users: 0\n\n"
                    "USERNAME  GROUP  STATUS  TYPE  DEVICECOUNT  EXPIRE TIME  ENFORCEDMFA\n"
                    "--------  -----  ------  ----  -----------  -----------  -----------\n"
                    "\nPage 1 of 0 (Page Size: 50)\n"});
    runCase({.args = {"user", "list", "--page", "2"},
             .replies = {{"RegularUserList", fake::Reply::ok()}},
             .err = "page number 2 is out of range. No users found"});
}

// --permission narrows account_type to one entry, --filter becomes filter_name, --status becomes a
// one-entry user_status array, and --page-size replaces the 50.
TEST_F(UserListTest, AdminFiltersGoIntoTheRequest) {
    runCase({.args = {"user", "admin-list", "--permission", "serviceAdmin", "--filter", "jo", "--status",
                      "active", "--page-size", "10"},
             .replies = {{"AdminUserList", fake::Reply::ok()}},
             .out = kNoAdmins,
             .calls = {{authCall("AdminUserList", R"({"page":1,"page_size":10,"filter_name":"jo",
                         "account_type":["serviceAdmin"],"user_status":["active"]})")}}});
    // filter_name and user_status are left out of the request when their flags are absent.
    runCase({.args = {"user", "admin-list", "--permission", "networkAdmin"},
             .replies = {{"AdminUserList", fake::Reply::ok()}},
             .out = kNoAdmins,
             .calls = {{authCall("AdminUserList",
                                 R"({"page":1,"page_size":50,"account_type":["networkAdmin"]})")}}});
}

// Each row must fail before any request. Where two flags are bad, the rows fix the order of the
// checks: page before page size, page size before permission, and page before type.
TEST_F(UserListTest, RefusesBadFlagsBeforeAnyCall) {
    struct Row {
        std::vector<std::string> args;
        std::string err;
    };
    const Row rows[] = {
        {{"user", "admin-list", "--page", "0"}, "page number must be >= 1, got 0"},
        {{"user", "admin-list", "--page-size", "0"}, "page size must be >= 1, got 0"},
        {{"user", "admin-list", "--page", "0", "--page-size", "0"}, "page number must be >= 1, got 0"},
        {{"user", "admin-list", "--permission", "admin"},
         "invalid permission type 'admin'. Must be one of: 'networkAdmin', 'serviceAdmin'"},
        {{"user", "admin-list", "--page-size", "0", "--permission", "admin"},
         "page size must be >= 1, got 0"},
        {{"user", "list", "--page", "0"}, "page number must be >= 1, got 0"},
        {{"user", "list", "--page-size", "0"}, "page size must be >= 1, got 0"},
        {{"user", "list", "--type", "regular"},
         "invalid user type 'regular'. Must be one of: 'regularUser', 'shortTermUser'"},
        {{"user", "list", "--page", "0", "--type", "regular"}, "page number must be >= 1, got 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.err);
        // An explicit empty list of calls, so the case expects no request at all.
        runCase({.args = row.args, .err = row.err, .calls = std::vector<Call>{}});
    }
}

// user_group prints as a bracketed, space-separated list, and "[]" when it is missing. A missing
// device_num or expire_at prints 0, and a missing enforced_mfa prints false. expire_at prints as
// the raw number. The footer shows 2 pages because ceil(3/2) = 2.
TEST_F(UserListTest, UserRowsAndSummary) {
    runCase({.args = {"user", "list", "--page", "2", "--page-size", "2"},
             .replies = {{"RegularUserList", fake::Reply::ok(R"({"total":3,"page":2,"page_size":2,
                 "base_info":{"total_user":9,"activated_user":8,"online_user":1},"users":[
                 {"username":"alice","user_group":["staff","lab"],"user_status":"active","account_type":"regularUser",
                  "device_num":2,"enforced_mfa":true},
                 {"username":"bob","user_status":"expired","account_type":"shortTermUser","expire_at":1767225600}]})")}},
             .out = "\nFiltered Users: 3 | Total Users: 9 | Active Users: 8 | Online Users: 1\n\n"
                    "USERNAME  GROUP        STATUS   TYPE           DEVICECOUNT  EXPIRE TIME  ENFORCEDMFA\n"
                    "--------  -----        ------   ----           -----------  -----------  -----------\n"
                    "alice     [staff lab]  active   regularUser    2            0            true\n"
                    "bob       []           expired  shortTermUser  0            1767225600   false\n"
                    "\nPage 2 of 2 (Page Size: 2)\n",
             .calls = {{authCall("RegularUserList", R"({"page":2,"page_size":2,
                         "account_type":["regularUser","shortTermUser"]})")}}});
    // A reply holding only "total" is enough for the range check: 3 users at 2 a page gives 2
    // pages, so page 3 is out of range.
    runCase({.args = {"user", "list", "--page", "3", "--page-size", "2"},
             .replies = {{"RegularUserList", fake::Reply::ok(R"({"total":3})")}},
             .err = "page number 3 is out of range. Total pages: 2 (Filtered users: 3, Page size: 2)"});
}

// --group-name becomes a one-entry user_groups array and --type narrows account_type. As with
// admins, filters that are not given leave their keys out.
TEST_F(UserListTest, UserFiltersGoIntoTheRequest) {
    runCase({.args = {"user", "list", "--filter", "al", "--group-name", "staff", "--status", "active",
                      "--type", "shortTermUser"},
             .replies = {{"RegularUserList", fake::Reply::ok()}},
             .out = kNoUsers,
             .calls = {{authCall("RegularUserList", R"({"page":1,"page_size":50,"filter_name":"al",
                         "account_type":["shortTermUser"],"user_groups":["staff"],"user_status":["active"]})")}}});
    runCase({.args = {"user", "list", "--type", "regularUser"},
             .replies = {{"RegularUserList", fake::Reply::ok()}},
             .out = kNoUsers,
             .calls = {{authCall("RegularUserList",
                                 R"({"page":1,"page_size":50,"account_type":["regularUser"]})")}}});
}

// A Manager error is prefixed with the command's own words. A leading "desc = " is stripped ("desc
// = denied" becomes "denied"); a message without it ("db down") passes through as is.
TEST_F(UserListTest, ManagerRefusals) {
    runCase({.args = {"user", "admin-list"},
             .replies = {{"AdminUserList",
                          fake::Reply::error(grpc::StatusCode::PERMISSION_DENIED, "desc = denied")}},
             .err = "failed to get admin list: denied"});
    runCase({.args = {"user", "list"},
             .replies = {{"RegularUserList", fake::Reply::error(grpc::StatusCode::INTERNAL, "db down")}},
             .err = "failed to get user list: db down"});
}

// --all walks the pages and prints one table with no page footer. With one admin per page and a
// total of 2, it makes two calls, pages 1 and 2. The summary still shows 9/8/1 although the second
// reply has no base_info. The user case shows that without --page-size, --all asks for 500 a page,
// so its 2 users take one call. A reply with no base_info prints zeros.
TEST_F(UserListTest, AllPagesInOneTable) {
    runCases({
        {"admins, pages of one",
         {.args = {"user", "admin-list", "--all", "--page-size", "1"},
          .replies = {{"AdminUserList", fake::Reply::ok(R"({"total":2,"page":1,"page_size":1,
                           "base_info":{"total_user":9,"activated_user":8,"online_user":1},"users":[
                           {"username":"root","user_status":"active","account_type":"networkAdmin"}]})")},
                      {"AdminUserList", fake::Reply::ok(R"({"total":2,"page":2,"page_size":1,"users":[
                           {"username":"ops-lead","user_status":"disabled","account_type":"serviceAdmin"}]})")}},
          .out = "\nFiltered Admins: 2 | Total Admins: 9 | Active Admins: 8 | Online Admins: 1\n\n" +
                 std::string(kAdminTable),
          .calls = {{authCall("AdminUserList",
                              R"({"page":1,"page_size":1,"account_type":["networkAdmin","serviceAdmin"]})"),
                     authCall(
                         "AdminUserList",
                         R"({"page":2,"page_size":1,"account_type":["networkAdmin","serviceAdmin"]})")}}}},
        {"users, pages of 500",
         {.args = {"user", "list", "--all"},
          .replies = {{"RegularUserList", fake::Reply::ok(R"({"total":2,"page":1,"page_size":500,"users":[
                           {"username":"alice","user_status":"active","account_type":"regularUser"},
                           {"username":"bob","user_status":"active","account_type":"regularUser"}]})")}},
          .out = "\nFiltered Users: 2 | Total Users: 0 | Active Users: 0 | Online Users: 0\n\n"
                 "USERNAME  GROUP  STATUS  TYPE         DEVICECOUNT  EXPIRE TIME  ENFORCEDMFA\n"
                 "--------  -----  ------  ----         -----------  -----------  -----------\n"
                 "alice     []     active  regularUser  0            0            false\n"
                 "bob       []     active  regularUser  0            0            false\n",
          .calls = {{authCall(
              "RegularUserList",
              R"({"page":1,"page_size":500,"account_type":["regularUser","shortTermUser"]})")}}}},
    });
}

}  // namespace
}  // namespace e2e
