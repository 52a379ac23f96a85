// user delete, create-access-control, info, admin-info and reset-pwd.
#include <string>

#include "cli_case.h"

namespace e2e {
namespace {

// The fixture adds nothing to CliTest.
class UserAccountTest : public CliTest {};

// Builds a FAILED_PRECONDITION reply with a JSON errorReason after "desc = ". The CLI's messages
// show only the reason, after their own prefix.
fake::Reply refusal(const std::string& reason) {
    return fake::Reply::error(grpc::StatusCode::FAILED_PRECONDITION,
                              R"(desc = {"errorReason":")" + reason + R"("})");
}

// An explicit empty vector expects no call at all, so a missing --username is refused by the
// parser before any request.
TEST_F(UserAccountTest, Delete) {
    runCase({.args = {"user", "delete", "-u", "bob"},
             .replies = {{"UserDelete", fake::Reply::ok()}},
             .out = "Successfully deleted user named bob\n",
             .calls = {{authCall("UserDelete", R"({"username":"bob"})")}}});
    runCase({.args = {"user", "delete", "--username", "bob"},
             .replies = {{"UserDelete", refusal("user bob not found")}},
             .err = "failed to delete user: user bob not found"});
    runCase({.args = {"user", "delete"},
             .err = "required flag(s) \"username\" not set",
             .calls = std::vector<Call>{}});
}

TEST_F(UserAccountTest, CreateAccessControlSendsEveryField) {
    const std::string updated = "Successfully updated user named 'bob'\n";
    // Flags left out send their defaults: 3 devices, no group, no MFA.
    runCase({.args = {"user", "create-access-control", "-u", "bob"},
             .replies = {{"UserUpdate", fake::Reply::ok()}},
             .out = updated,
             .calls = {{authCall("UserUpdate", R"({"username":"bob","device_limit":3})")}}});
    // --device-limit 0 leaves device_limit out of the body, and the group and MFA appear only
    // because they are given.
    runCase({.args = {"user", "create-access-control", "-u", "bob", "--device-limit", "0", "--user-group",
                      "lab", "--enforced-mfa=true"},
             .replies = {{"UserUpdate", fake::Reply::ok()}},
             .out = updated,
             .calls = {
                 {authCall("UserUpdate", R"({"username":"bob","user_group":"lab","enforced_mfa":true})")}}});
    runCase({.args = {"user", "create-access-control", "-u", "bob"},
             .replies = {{"UserUpdate", refusal("no such group")}},
             .err = "user update failed: no such group"});
}

TEST_F(UserAccountTest, InfoBlock) {
    // The weekday list and the traffic period are not printed; the time rule shows only start and
    // end, and byte counts print unscaled. The "bare" policy has no fields, so it prints "Enabled:
    // false" and no rules.
    runCase({.args = {"user", "info", "-u", "alice"},
             .replies = {{"UserGet", fake::Reply::ok(R"({
                 "username":"alice","email":"a@example.com","phone":"+86 1380000","user_group":"staff",
                 "mfa_enabled":true,"totp":true,"wechat":false,"apple":true,"traffic_used_bytes":123456789,
                 "accesses":[
                   {"name":"office","enabled":true,
                    "time_rule":{"weekdays":[true,true,true,true,true,false,false],"start_time":"08:00:00","end_time":"18:00:00"},
                    "traffic_rule":{"limit_type":"quota-based","period_length":1,"period_unit":"month",
                                    "traffic_limit_bytes":10737418240}},
                   {"name":"bare"}]})")}},
             .out = "User Information:\n"
                    "  Username: alice\n  Email: a@example.com\n  Phone: +86 1380000\n  User Group: staff\n"
                    "  MFA Enabled: true\n  TOTP: true\n  WeChat: false\n  Apple ID: true\n"
                    "\nData Usage:\n  Total: 123456789 bytes\n"
                    "\nAccess Control:\n"
                    "  Policy 1:\n    Name: office\n    Enabled: true\n    Time Rule: 08:00:00 - 18:00:00\n"
                    "    Limit Type: quota-based\n    Traffic Limit: 10737418240 bytes\n"
                    "  Policy 2:\n    Name: bare\n    Enabled: false\n",
             .calls = {{authCall("UserGet", R"({"username":"alice"})")}}});
    // A reply with only a username prints empty strings, false, 0 bytes and "None" for access
    // control.
    runCase({.args = {"user", "info", "-u", "bob"},
             .replies = {{"UserGet", fake::Reply::ok(R"({"username":"bob"})")}},
             .out = "User Information:\n"
                    "  Username: bob\n  Email: \n  Phone: \n  User Group: \n"
                    "  MFA Enabled: false\n  TOTP: false\n  WeChat: false\n  Apple ID: false\n"
                    "\nData Usage:\n  Total: 0 bytes\n"
                    "\nAccess Control:\n  None\n"});
    runCase({.args = {"user", "info", "-u", "bob"},
             .replies = {{"UserGet", refusal("user bob not found")}},
             .err = "failed to get user info: user bob not found"});
}

TEST_F(UserAccountTest, AdminInfo) {
    // AdminUserInfo takes no request body, and the reply fits on one line.
    runCase(
        {.args = {"user", "admin-info"},
         .replies = {{"AdminUserInfo", fake::Reply::ok(R"({"username":"root","account_type":"networkAdmin",
                                                              "email":"root@example.com","need_mfa":true})")}},
         .out =
             "Current admin username: root, Email: root@example.com, User type: networkAdmin, Enabled MFA: true\n",
         .calls = {{authCall("AdminUserInfo")}}});
    runCase({.args = {"user", "admin-info"},
             .replies = {{"AdminUserInfo", refusal("token expired")}},
             .err = "failed to get admin info: token expired"});
}

TEST_F(UserAccountTest, ResetPassword) {
    runCase({.args = {"user", "reset-pwd", "-u", "bob", "-n", "N3w-pass"},
             .replies = {{"UserResetPassword", fake::Reply::ok()}},
             .out = "Successfully reset password for user bob\n",
             .calls = {{authCall("UserResetPassword", R"({"username":"bob","new_password":"N3w-pass"})")}}});
    // The password is checked first; the username only by the parser.
    runCase({.args = {"user", "reset-pwd", "-u", "bob"},
             .err = "password cannot be empty",
             .calls = std::vector<Call>{}});
    // A missing username is caught by the parser once the password is present.
    runCase({.args = {"user", "reset-pwd", "-n", "N3w-pass"},
             .err = "required flag(s) \"username\" not set",
             .calls = std::vector<Call>{}});
    // "newpass1" has letters and digits but none of the listed special characters, so it is
    // refused locally.
    runCase(
        {.args = {"user", "reset-pwd", "-u", "bob", "-n", "newpass1"},
         .err =
             "password must contain at least one letter, one number, and one special character (!, [, ], @, #, "
             "*, &, $, _, ., -)",
         .calls = std::vector<Call>{}});
}

TEST_F(UserAccountTest, ResetPasswordRefusals) {
    const std::string policy =
        "reset password failed: Password must be 8-128 characters and contain at least one letter, one number, and "
        "one special character (!, [, ], @, #, *, &, $, _, ., -)";
    // A pairing of the Manager's status text with the error the CLI should print.
    struct Row {
        std::string status;
        std::string err;
    };
    // The first two rows carry policy words outside any errorMsg and map to the fixed policy text.
    // The third carries an errorMsg, which is printed after the prefix.
    const Row rows[] = {
        // The policy refusals are recognised in the untranslated text, even
        // where the translated one would not show the words.
        {"password: regexp pattern mismatch", policy},
        {R"(check: strength too low desc = {"errorMsg":"weak"})", policy},
        {R"(desc = {"errorMsg":"user bob not found"})", "reset password failed: user bob not found"},
    };
    for (const Row& row : rows) {
        // The same valid request each time, so only the reply decides the message.
        runCase({.args = {"user", "reset-pwd", "-u", "bob", "-n", "N3w-pass"},
                 .replies = {{"UserResetPassword",
                              fake::Reply::error(grpc::StatusCode::INVALID_ARGUMENT, row.status)}},
                 .err = row.err});
    }
}

}  // namespace
}  // namespace e2e
