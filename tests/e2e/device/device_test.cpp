// device unbind, rename and list.
#include <string>

#include "cli_case.h"

namespace e2e {
namespace {

// DeviceTest adds nothing to CliTest; it only gives these tests their own name.
class DeviceTest : public CliTest {};

TEST_F(DeviceTest, Unbind) {
    // The expected call is DeviceUnbind with the username and device id as the request body.
    runCase({.args = {"device", "unbind", "-u", "alice", "-d", "d-1"},
             .replies = {{"DeviceUnbind", fake::Reply::ok()}},
             .out = "Device unbinded successfully\n",
             .calls = {{authCall("DeviceUnbind", R"({"username":"alice","device_id":"d-1"})")}}});
    // Missing required flags are reported before any call. When both are absent they are named
    // together, in alphabetical order.
    runCase({.args = {"device", "unbind", "-u", "alice"},
             .err = "required flag(s) \"device-id\" not set",
             .calls = std::vector<Call>{}});
    runCase({.args = {"device", "unbind"},
             .err = "required flag(s) \"device-id\", \"username\" not set",
             .calls = std::vector<Call>{}});
}

TEST_F(DeviceTest, RenameEndsItsLine) {
    // The long flag names produce the same request as the short ones. The quoted name arrives as
    // one value, space included.
    runCase(
        {.args = {"device", "rename", "--username", "alice", "--device-id", "d-1", "--new-name",
                  "work laptop"},
         .replies = {{"DeviceRename", fake::Reply::ok()}},
         .out = "Device renamed successfully\n",
         .calls = {{authCall("DeviceRename",
                             R"({"username":"alice","device_id":"d-1","new_device_name":"work laptop"})")}}});
    // An empty value counts as given and is sent.
    runCase({.args = {"device", "rename", "-u", "alice", "-d", "d-1", "-n", ""},
             .replies = {{"DeviceRename", fake::Reply::ok()}},
             .out = "Device renamed successfully\n",
             .calls = {{authCall("DeviceRename", R"({"username":"alice","device_id":"d-1"})")}}});
}

TEST_F(DeviceTest, ListPadsEveryCell) {
    // Columns are padded to the widest cell, including the last column, so data rows end in
    // spaces. The two-character name fills four columns: 4 plus 12 spaces makes 16, the width of
    // "Alice's laptop" plus two. The empty third device prints a row of padding only. Fields such
    // as online and version are not shown.
    runCase({.args = {"device", "list", "-u", "alice"},
             .replies = {{"DeviceList", fake::Reply::ok(R"({"device_limit":3,"devices":[
                 {"device_info":{"id":"d-1","name":"Alice's laptop","os":"macOS","type":"desktop","version":"2.1"},
                  "online":true},
                 {"device_info":{"id":"d-22","name":"\u624b\u673a","os":"iOS","type":"phone"}},
                 {}]})")}},
             .out = "DEVICEID  NAME            DEVICEOS  TYPE\n"
                    "--------  ----            --------  ----\n"
                    "d-1       Alice's laptop  macOS     desktop  \n"
                    "d-22      \xe6\x89\x8b\xe6\x9c\xba            iOS       phone    \n"
                    "                                             \n"
                    "Device list: \n Total: 3 \n",
             .calls = {{authCall("DeviceList", R"({"username":"alice"})")}}});
    // An empty reply prints only the two header lines and a total of 0.
    runCase(
        {.args = {"device", "list", "-u", "nobody"},
         .replies = {{"DeviceList", fake::Reply::ok()}},
         .out =
             "DEVICEID  NAME  DEVICEOS  TYPE\n--------  ----  --------  ----\nDevice list: \n Total: 0 \n"});
}

TEST_F(DeviceTest, Refusals) {
    // The shown reason is the errorMsg taken from the "desc = {...}" text, after the command's own
    // words.
    const auto refusal =
        fake::Reply::error(grpc::StatusCode::NOT_FOUND, R"(desc = {"errorMsg":"no such device"})");
    runCase({.args = {"device", "unbind", "-u", "alice", "-d", "d-9"},
             .replies = {{"DeviceUnbind", refusal}},
             .err = "failed to unbind device: no such device"});
    runCase({.args = {"device", "rename", "-u", "alice", "-d", "d-9", "-n", "x"},
             .replies = {{"DeviceRename", refusal}},
             .err = "failed to rename device: no such device"});
    runCase({.args = {"device", "list", "-u", "alice"},
             .replies = {{"DeviceList", refusal}},
             .err = "failed to get device list: no such device"});
}

}  // namespace
}  // namespace e2e
