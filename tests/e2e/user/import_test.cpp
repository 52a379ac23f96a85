// user import: one UserCreate per row of a CSV or JSON Lines file, checked
// as user create checks its flags; generated passwords kept in a file that
// survives a failed row, a signal and a full disk.
#include <google/protobuf/struct.pb.h>
#include <google/protobuf/util/json_util.h>
#include <re2/re2.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bulk_case.h"
#include "cli_case.h"
#include "manager/web-manager/api.grpc.pb.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
namespace pb = manager::v25::web_manager;

class UserImportTest : public BulkTest {
protected:
    // The password files in the working directory.
    std::vector<fs::path> passwordFiles() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(workDir())) {
            if (entry.path().filename().string().rfind("user_import_", 0) == 0) found.push_back(entry.path());
        }
        return found;
    }

    // The one password file, its shape and mode checked.
    fs::path passwordFile() const {
        const auto files = passwordFiles();
        EXPECT_EQ(files.size(), 1u);
        if (files.empty()) return {};
        static const RE2 kName(R"(user_import_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.txt)");
        EXPECT_TRUE(RE2::FullMatch(files[0].filename().string(), kName)) << files[0];
        struct stat st {};
        EXPECT_EQ(::lstat(files[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        return files[0];
    }

    // The password file's entries, the file parsed as JSON; nothing when it
    // is not valid JSON.
    std::optional<std::set<std::pair<std::string, std::string>>> fileEntries() {
        const auto content = fileContent(passwordFile());
        google::protobuf::ListValue list;
        if (!content || !google::protobuf::util::JsonStringToMessage(*content, &list).ok())
            return std::nullopt;
        std::set<std::pair<std::string, std::string>> entries;
        for (const auto& entry : list.values()) {
            const auto& fields = entry.struct_value().fields();
            entries.emplace(fields.at("username").string_value(), fields.at("password").string_value());
        }
        return entries;
    }

    // The UserCreate requests the fake Manager got, in order.
    std::vector<pb::User::CreateRequest> createRequests() {
        std::vector<pb::User::CreateRequest> requests;
        for (const auto& call : manager()->calls()) {
            if (call.method != "UserCreate") continue;
            pb::User::CreateRequest request;
            EXPECT_TRUE(google::protobuf::util::JsonStringToMessage(call.json, &request).ok());
            requests.push_back(request);
        }
        return requests;
    }
};

const char* const kHeader = "username,password,group,type,expire-at,device-limit,enforced-mfa\n";

Call createCall(const std::string& name, const std::string& password, const std::string& more = "") {
    return authCall("UserCreate", R"({"username":")" + name + R"(","password":")" + password +
                                      R"(","account_type":"regularUser","device_limit":3)" + more + "}");
}

Call getCall(const std::string& name) { return authCall("UserGet", R"({"username":")" + name + R"("})"); }

// One row at a time: the calls, and the replies queued per method, come in
// row order.
std::vector<std::string> importArgs(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"user", "import", "rows.txt", "--parallel", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The password file's content for these users and passwords, as user
// create-batch writes its own.
std::string fileOf(const std::vector<std::pair<std::string, std::string>>& users) {
    std::string out = "[";
    for (size_t i = 0; i < users.size(); ++i) {
        // '&' is the one character of a password the JSON writer escapes.
        std::string password = users[i].second;
        RE2::GlobalReplace(&password, "&", R"(\\u0026)");
        out += (i == 0 ? "\n" : ",\n") + std::string("  {\n    \"username\": \"") + users[i].first +
               "\",\n    \"password\": \"" + password + "\"\n  }";
    }
    return out + "\n]";
}

const fake::Reply kExists = fake::Reply::error(grpc::StatusCode::ALREADY_EXISTS, "desc = user exists");

// Every column, each as user create's flag would set it; CSV by default,
// JSON Lines by --format, from standard input too.
TEST_F(UserImportTest, CreatesEachRow) {
    const std::string created =
        "Successfully created user named 'alice'\nSuccessfully created user named 'bob'\n";
    const std::vector<Call> calls = {
        createCall("alice", "Passw0rd!", R"(,"user_group":"staff")"),
        authCall("UserCreate", R"({"username":"bob","password":"Secr3t.pw","account_type":"shortTermUser",
                                   "expire_at":1893553445,"device_limit":5,"enforced_mfa":true})")};
    const std::vector<std::pair<std::string, fake::Reply>> replies = {{"UserCreate", fake::Reply::ok()},
                                                                      {"UserCreate", fake::Reply::ok()}};
    runBulkCases({
        {"CSV",
         {.args = importArgs(),
          .fileText = std::string(kHeader) + "alice,Passw0rd!,staff,,,,\n"
                                             "bob,Secr3t.pw,,shortTermUser,2030-01-02T03:04:05Z,5,yes\n",
          .replies = replies,
          .out = created,
          .calls = calls}},
        {"JSON Lines by --format",
         {.args = importArgs({"--format", "jsonl"}),
          .fileText = R"({"username":"alice","password":"Passw0rd!","group":"staff"})"
                      "\n"
                      R"({"username":"bob","password":"Secr3t.pw","type":"shortTermUser",)"
                      R"("expire-at":"2030-01-02T03:04:05Z","device-limit":5,"enforced-mfa":true})"
                      "\n",
          .replies = replies,
          .out = created,
          .calls = calls}},
        {"standard input, --format csv",
         {.args = {"user", "import", "-", "--format", "csv"},
          .stdinText = "username,password,enforced-mfa,group\nalice,Passw0rd!,0,staff\n",
          .replies = {{"UserCreate", fake::Reply::ok()}},
          .out = "Successfully created user named 'alice'\n",
          .calls = {calls[0]}}},
    });
}

// A file whose name ends in .jsonl is read as JSON Lines.
TEST_F(UserImportTest, JsonLinesByName) {
    std::ofstream(workDir() / "users.jsonl") << R"({"username":"alice","password":"Passw0rd!"})"
                                                "\n";
    runCase({.args = {"user", "import", "users.jsonl"},
             .replies = {{"UserCreate", fake::Reply::ok()}},
             .out = "Successfully created user named 'alice'\n",
             .calls = {{createCall("alice", "Passw0rd!")}}});
}

// What a hostile file holds is taken apart as RFC 4180 has it (a row is
// numbered by the line it starts on), and never reaches the terminal raw;
// the header is refused before any call.
TEST_F(UserImportTest, HostileCsv) {
    runBulkCases({
        {"BOM, CRLF, quoted commas, quotes and line feeds, invalid UTF-8",
         {.args = importArgs(),
          .fileText = "\xEF\xBB\xBFusername,password,group\r\n"
                      "alice,\"Pa,ss\"\"w0rd\",staff\r\n"
                      "\"bo\nb\",Passw0rd!,\r\n"
                      "carol,Passw0rd!,\"st\naff\"\r\n"
                      "dave,Passw0rd!,st\xff\r\n",
          .replies = {{"UserCreate", fake::Reply::ok()}},
          .out = "Successfully created user named 'carol'\n",
          .errLines =
              {"row 2 (alice): password contains invalid characters. Only letters, numbers, and special "
               "characters (!, [, ], @, #, *, &, $, _, ., -) are allowed",
               "row 3 (bo\\x0ab): username contains invalid characters. Only letters, numbers, and special "
               "characters (!, @, $, _, ., -) are allowed",
               "row 7: not valid UTF-8", "1 of 4 users created; 3 failed (rows 2-3, 7)"},
          .calls = {createCall("carol", "Passw0rd!", R"(,"user_group":"st\naff")")}}},
        {"unknown column",
         {.args = importArgs(),
          .fileText = "username,pass\x1bword\nalice,x\n",
          .errLines = {"unknown column \"pass\\x1bword\": the columns are username, password, group, type, "
                       "expire-at, device-limit and enforced-mfa"},
          .calls = {}}},
        {"repeated column",
         {.args = importArgs(),
          .fileText = "username,group,group\nalice,a,b\n",
          .errLines = {"header on line 1: column \"group\" appears twice"},
          .calls = {}}},
        {"no username column",
         {.args = importArgs(),
          .fileText = "password\nPassw0rd!\n",
          .errLines = {"no username column"},
          .calls = {}}},
        {"unknown key in a JSON line",
         {.args = importArgs({"--format", "jsonl"}),
          .fileText = R"({"username":"alice","pwd":"x"})"
                      "\n",
          .errLines =
              {"row 1 (alice): unknown column \"pwd\": the columns are username, password, group, type, "
               "expire-at, device-limit and enforced-mfa",
               "0 of 1 user created; 1 failed (row 1)"},
          .calls = {}}},
    });
}

// Each row is checked as user create checks its flags; a row the Manager
// refuses fails alone, and so does a name the file names twice.
TEST_F(UserImportTest, FailedRowsInTheMiddle) {
    runBulk(
        {.args = importArgs(),
         .fileText = std::string(kHeader) + "alice,Passw0rd!,,,,,\n"
                                            "bob,Passw0rd!,,,,,\n"
                                            "carol,short1!,,,,,\n"
                                            "dave,Passw0rd!,,shortTermUser,,,\n"
                                            "erin,Passw0rd!,,,,0,\n"
                                            "fay,Passw0rd!,,,,,maybe\n"
                                            "gil,Passw0rd!,,,yesterday,,\n"
                                            "alice,Passw0rd!,,,,,\n"
                                            "hal,Passw0rd!,,,,,\n",
         .replies = {{"UserCreate", fake::Reply::ok()},
                     {"UserCreate", kExists},
                     {"UserCreate", fake::Reply::ok()}},
         .out = "Successfully created user named 'alice'\nSuccessfully created user named 'hal'\n",
         .errLines = {"row 3 (bob): user creation failed: user exists",
                      "row 4 (carol): password must be 8-128 characters, got 7 characters",
                      "row 5 (dave): user type is not regularUser. Must set an expiration time",
                      "row 6 (erin): device limit must be between 1 and 99",
                      "row 7 (fay): enforced-mfa \"maybe\" is not true or false (yes or no, 1 or 0)",
                      "row 8 (gil): invalid --expire-at \"yesterday\": want a duration such as 90d, a date "
                      "(2026-12-01), a local date and time (2026-12-01 08:30) or an RFC 3339 time",
                      "row 9 (alice): repeats row 2", "2 of 9 users created; 7 failed (rows 3-9)"},
         .calls = {createCall("alice", "Passw0rd!"), createCall("bob", "Passw0rd!"),
                   createCall("hal", "Passw0rd!")}});
}

// A refused session stops the run: the rows left are not tried.
TEST_F(UserImportTest, EarlyStop) {
    runBulk({.args = importArgs({"--json"}),
             .fileText = "username,password\nalice,Passw0rd!\nbob,Passw0rd!\ncarol,Passw0rd!\n",
             .replies = {{"UserCreate", fake::Reply::ok()},
                         {"UserCreate",
                          fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED, "desc = token expired")}},
             .out =
                 R"({"row":2,"value":"alice","status":"created"})"
                 "\n"
                 R"({"row":3,"value":"bob","status":"failed","error":"user creation failed: token expired"})"
                 "\n"
                 R"({"row":4,"value":"carol","status":"not-tried"})"
                 "\n",
             .errLines = {"row 3 (bob): user creation failed: token expired",
                          "1 of 3 users created; 1 failed (row 3), 1 not tried (row 4)"},
             .calls = {createCall("alice", "Passw0rd!"), createCall("bob", "Passw0rd!")}});
}

// A dry run checks each row locally, names repeated in the file, the
// names the Manager has and the groups the rows name (the groups listed
// once for the run); it creates nothing and writes no file.
TEST_F(UserImportTest, DryRun) {
    const fake::Reply notFound = fake::Reply::error(grpc::StatusCode::NOT_FOUND, "desc = no such user");
    runBulkCases({
        {"lines",
         {.args = importArgs({"--dry-run"}),
          .fileText = "username,device-limit\nalice,\nbob,\ncarol,0\nalice,\ndave,2\n",
          .replies = {{"UserGet", notFound},
                      {"UserGet", fake::Reply::ok(R"({"username":"bob"})")},
                      {"UserGet", notFound}},
          .out = "Would create user named 'alice'\nWould create user named 'dave'\n",
          .errLines = {"row 3 (bob): user 'bob' already exists",
                       "row 4 (carol): device limit must be between 1 and 99", "row 5 (alice): repeats row 2",
                       "2 of 5 users would be created; 3 failed (rows 3-5)"},
          .calls = {getCall("alice"), getCall("bob"), getCall("dave")}}},
        {"JSON lines",
         {.args = importArgs({"--dry-run", "--json"}),
          .fileText = "username\nalice\n",
          .replies = {{"UserGet", notFound}},
          .out = R"({"row":2,"value":"alice","status":"would-create"})"
                 "\n",
          .calls = {getCall("alice")}}},
        {"groups, in one listing for the run",
         {.args = importArgs({"--dry-run"}),
          .fileText = "username,group\nalice,staff\nbob,nope\ncarol,\ndave,staff\n",
          .replies = {{"UserGet", notFound},
                      {"UserGroupList",
                       fake::Reply::ok(R"({"total":1,"user_groups":[{"group_name":"staff"}]})")}},
          .out = "Would create user named 'alice'\nWould create user named 'carol'\n"
                 "Would create user named 'dave'\n",
          .errLines = {"row 3 (bob): user group 'nope' does not exist",
                       "3 of 4 users would be created; 1 failed (row 3)"},
          .calls = {getCall("alice"), authCall("UserGroupList", R"({"page":1,"page_size":500})"),
                    getCall("bob"), getCall("carol"), getCall("dave")}}},
    });
    EXPECT_TRUE(passwordFiles().empty());
}

TEST_F(UserImportTest, Refusals) {
    runBulkCases({
        {"no file",
         {.args = {"user", "import"},
          .errLines = {"user import takes one file name (\"-\": standard input)"}}},
        {"two files",
         {.args = {"user", "import", "a", "b"},
          .errLines = {"user import takes one file name (\"-\": standard input)"}}},
        {"unknown format",
         {.args = importArgs({"--format", "xml"}),
          .errLines = {"invalid --format \"xml\": want csv or jsonl"}}},
        {"missing file",
         {.args = {"user", "import", "nope.csv"}, .errLines = {"open nope.csv: no such file or directory"}}},
    });
}

// Rows without a password get one that meets the policy, each its own; the
// file holds those of the users created, not of a user the Manager refused.
TEST_F(UserImportTest, GeneratedPasswords) {
    std::string rows = "username,password\n";
    for (int i = 0; i < 30; ++i) rows += "user" + std::to_string(i) + ",\n";
    rows += "bob,\ncarol,Passw0rd!\n";
    std::ofstream(workDir() / "rows.txt") << rows;
    std::vector<std::pair<std::string, fake::Reply>> replies(30, {"UserCreate", fake::Reply::ok()});
    replies.push_back({"UserCreate", kExists});
    replies.push_back({"UserCreate", fake::Reply::ok()});
    const RunResult r = run({.args = importArgs(), .replies = replies});

    const auto requests = createRequests();
    ASSERT_EQ(requests.size(), 32u);
    std::vector<std::pair<std::string, std::string>> kept;
    std::set<std::string> distinct;
    for (int i = 0; i < 30; ++i) {
        const std::string& password = requests[i].password();
        EXPECT_TRUE(RE2::PartialMatch(password, R"([a-zA-Z])") && RE2::PartialMatch(password, R"([0-9])") &&
                    RE2::PartialMatch(password, R"([!\[\]@#*&$._-])") &&
                    RE2::FullMatch(password, R"([0-9a-zA-Z!\[\]@#*&$._-]{8,128})"))
            << password;
        distinct.insert(password);
        kept.emplace_back(requests[i].username(), password);
    }
    EXPECT_EQ(distinct.size(), 30u);
    EXPECT_EQ(requests[31].password(), "Passw0rd!");

    const fs::path file = passwordFile();
    EXPECT_EQ(fileContent(file), fileOf(kept));
    std::string out;
    for (int i = 0; i < 30; ++i) out += "Successfully created user named 'user" + std::to_string(i) + "'\n";
    out +=
        "Successfully created user named 'carol'\nGenerated passwords saved to file: " + file.string() + "\n";
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.exitCode, 1);
}

// No file when every row has its password, nor when the Manager refused
// every user whose password was made here.
TEST_F(UserImportTest, NoFileWithoutAPasswordKept) {
    runBulk({.args = importArgs(),
             .fileText = "username,password\nalice,Passw0rd!\n",
             .replies = {{"UserCreate", fake::Reply::ok()}},
             .out = "Successfully created user named 'alice'\n",
             .calls = {createCall("alice", "Passw0rd!")}});
    EXPECT_TRUE(passwordFiles().empty());

    std::ofstream(workDir() / "rows.txt") << "username\nbob\n";
    const RunResult r = run({.args = importArgs(), .replies = {{"UserCreate", kExists}}});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(createRequests().size(), 1u);
    EXPECT_TRUE(passwordFiles().empty());
}

// SIGTERM while a UserCreate is stalled: the call runs to its bound, the
// rows left are not tried, and the file, valid, keeps the created user's
// password and that of the user the Manager may have created.
TEST_F(UserImportTest, InterruptedKeepsEveryPassword) {
    std::ofstream(workDir() / "rows.txt") << "username\nalice\nbob\ncarol\n";
    const RunResult r =
        run({.args = importArgs(),
             .replies = {{"UserCreate", fake::Reply::ok()}, {"UserCreate", fake::Reply::stall()}},
             .env = {{"KOVACLI_TIMEOUT", "4"}},
             .runUnder = {"/usr/bin/timeout", "--preserve-status", "-s", "TERM", "2"}});
    const auto requests = createRequests();
    ASSERT_EQ(requests.size(), 2u);
    const fs::path file = passwordFile();
    EXPECT_EQ(fileContent(file),
              fileOf({{"alice", requests[0].password()}, {"bob", requests[1].password()}}));
    EXPECT_EQ(r.out, "Successfully created user named 'alice'\nGenerated passwords saved to file: " +
                         file.string() + "\n");
    EXPECT_EQ(r.exitCode, 1);
    expectErrLines(r.err,
                   {"row 3 (bob): may have been created: timed out after 4 s; its password stays in the "
                    "password file in case the user was created",
                    "1 of 3 users created; 1 may have been created (row 3), 1 not tried (row 4); 1 password "
                    "kept in case its user was created"});
}

// After a failed create, a generated password leaves the file only when
// the Manager refused the name as taken or, asked, has no such user; a
// Manager that made the user and then failed (its state not saved, an
// answer that cannot be read), or a lookup that fails too, keeps it.
TEST_F(UserImportTest, PasswordOfAFailedCreate) {
    const fake::Reply unsaved = fake::Reply::error(
        grpc::StatusCode::INTERNAL, "desc = the change was made but could not be saved: disk full");
    const fake::Reply found = fake::Reply::ok(R"({"username":"alice"})");
    const fake::Reply notFound = fake::Reply::error(grpc::StatusCode::NOT_FOUND, "desc = no such user");
    const std::string kept = "; its password stays in the password file in case the user was created";
    const std::string keptSummary =
        "0 of 1 user created; 1 failed (row 2); 1 password kept in case its user "
        "was created";
    struct FailedCreate {
        std::string name;
        fake::Reply create;
        std::optional<fake::Reply> lookup;  // nullopt: no lookup
        bool keeps;
        std::vector<std::string> errLines;
    };
    const std::vector<FailedCreate> cases = {
        {"made, not saved; the user is there",
         unsaved,
         found,
         true,
         {"row 2 (alice): user creation failed: the change was made but could not be saved: disk full" + kept,
          keptSummary}},
        {"an answer that cannot be read; the user is there",
         fake::Reply::wire("\xff"),
         found,
         true,
         {"row 2 (alice): user creation failed: No message returned for unary request" + kept, keptSummary}},
        {"the lookup fails too",
         unsaved,
         fake::Reply::error(grpc::StatusCode::INTERNAL, "desc = state unreadable"),
         true,
         {"row 2 (alice): user creation failed: the change was made but could not be saved: disk full" + kept,
          keptSummary}},
        {"no such user",
         unsaved,
         notFound,
         false,
         {"row 2 (alice): user creation failed: the change was made but could not be saved: disk full",
          "0 of 1 user created; 1 failed (row 2)"}},
        {"the name was taken before",
         kExists,
         std::nullopt,
         false,
         {"row 2 (alice): user creation failed: user exists", "0 of 1 user created; 1 failed (row 2)"}},
    };
    std::ofstream(workDir() / "rows.txt") << "username\nalice\n";
    for (const FailedCreate& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& file : passwordFiles()) fs::remove(file);
        std::vector<std::pair<std::string, fake::Reply>> replies = {{"UserCreate", c.create}};
        if (c.lookup) replies.push_back({"UserGet", *c.lookup});
        const RunResult r = run({.args = importArgs(), .replies = replies});

        const auto requests = createRequests();
        ASSERT_EQ(requests.size(), 1u);
        const auto calls = manager()->calls();
        EXPECT_EQ(calls.size(), c.lookup ? 2u : 1u);
        if (c.lookup && calls.size() == 2) {
            EXPECT_EQ(calls[1].method, "UserGet");
            EXPECT_EQ(calls[1].json, R"({"username":"alice"})");
        }
        if (c.keeps) {
            const fs::path file = passwordFile();
            EXPECT_EQ(fileContent(file), fileOf({{"alice", requests[0].password()}}));
            EXPECT_EQ(r.out, "Generated passwords saved to file: " + file.string() + "\n");
        } else {
            EXPECT_TRUE(passwordFiles().empty());
            EXPECT_EQ(r.out, "");
        }
        expectErrLines(r.err, c.errLines);
        EXPECT_EQ(r.exitCode, 1);
    }
}

// With standard output closed or full, the password file's path goes to
// standard error: it is the one pointer to the passwords.
TEST_F(UserImportTest, PathOnStandardErrorWhenOutputFails) {
    std::ofstream(workDir() / "rows.txt") << "username\nalice\nbob\n";
    for (const auto& [name, closed, file, reason] :
         {std::tuple{"closed", true, "", "Bad file descriptor"},
          std::tuple{"full", false, "/dev/full", "No space left on device"}}) {
        SCOPED_TRACE(name);
        for (const fs::path& old : passwordFiles()) fs::remove(old);
        const RunResult r = run({.args = importArgs(),
                                 .replies = {{"UserCreate", fake::Reply::ok()}},
                                 .stdoutClosed = closed,
                                 .stdoutFile = file});
        const auto requests = createRequests();
        ASSERT_EQ(requests.size(), 1u);
        const fs::path saved = passwordFile();
        EXPECT_EQ(fileContent(saved), fileOf({{"alice", requests[0].password()}}));
        EXPECT_EQ(r.out, "");
        expectErrLines(r.err, {"Generated passwords saved to file: " + saved.string(),
                               std::string("failed to write output: ") + reason +
                                   "; 1 of 2 users created; 1 not tried (row 3)"});
        EXPECT_EQ(r.exitCode, 1);
    }
}

// A password that cannot be saved stops the run before its user is
// created; the file keeps what it had, valid.
TEST_F(UserImportTest, FullDiskStopsBeforeTheCreate) {
    std::ofstream(workDir() / "rows.txt") << "username\nalice\nbob\ncarol\n";
    // Room for "[", alice's entry and "\n]" (75 bytes), not for bob's.
    const RunResult r =
        run({.args = importArgs(),
             .replies = {{"UserCreate", fake::Reply::ok()}, {"UserCreate", fake::Reply::ok()}},
             .runUnder = {"/usr/bin/prlimit", "--fsize=100"}});
    const auto requests = createRequests();
    ASSERT_EQ(requests.size(), 1u);
    const fs::path file = passwordFile();
    EXPECT_EQ(fileContent(file), fileOf({{"alice", requests[0].password()}}));
    EXPECT_EQ(r.out, "Successfully created user named 'alice'\nGenerated passwords saved to file: " +
                         file.string() + "\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(isErrorLine(
        r.err.substr(0, r.err.find('\n') + 1),
        "row 3 (bob): cannot save the password of user 'bob': write " + file.string() + ": file too large"))
        << r.err;
}

// Creates at work at once, the Manager refusing one name as taken: the
// password taken back is that row's own, whichever was saved last.
TEST_F(UserImportTest, ParallelTakeBackRemovesItsOwnEntry) {
    std::ofstream(workDir() / "rows.txt") << "username\nalice\nbob\ncarol\n";
    const auto reply = [](const std::string& name, int ms, fake::Reply reply) {
        return std::pair{
            std::string("UserCreate"),
            fake::Reply::to('"' + name + '"', fake::Reply::after(std::chrono::milliseconds(ms), reply))};
    };
    const RunResult r =
        run({.args = std::vector<std::string>{"user", "import", "rows.txt", "--parallel", "3"},
             .replies = {reply("alice", 600, fake::Reply::ok()), reply("bob", 200, kExists),
                         reply("carol", 400, fake::Reply::ok())}});
    std::set<std::pair<std::string, std::string>> created;
    for (const auto& request : createRequests()) {
        if (request.username() != "bob") created.emplace(request.username(), request.password());
    }
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(fileEntries(), created);
    EXPECT_EQ(r.exitCode, 1);
    expectErrLines(
        r.err, {"row 3 (bob): user creation failed: user exists", "2 of 3 users created; 1 failed (row 3)"});
}

// Killed outright while creates are at work and others' passwords are
// taken back: the file is valid JSON and holds the password of every
// create that was sent.
TEST_F(UserImportTest, KilledWithCreatesAtWorkKeepsEverySentPassword) {
    std::string rows = "username\nkept1\nkept2\n";
    for (int i = 0; i < 3000; ++i) rows += "taken" + std::to_string(i) + "\n";
    std::ofstream(workDir() / "rows.txt") << rows;
    const RunResult r =
        run({.args = std::vector<std::string>{"user", "import", "rows.txt", "--parallel", "4"},
             .replies = {{"UserCreate", fake::Reply::to(R"("kept)", fake::Reply::stall())},
                         {"UserCreate", kExists}},
             .runUnder = {"/usr/bin/timeout", "-s", "KILL", "1"}});
    EXPECT_TRUE(r.out.empty() || r.out.starts_with("Successfully")) << r.out;
    const auto entries = fileEntries();
    ASSERT_TRUE(entries) << "not valid JSON: " << fileContent(passwordFile()).value_or("");
    for (const auto& request : createRequests()) {
        if (request.username().starts_with("kept")) {
            EXPECT_TRUE(entries->contains({request.username(), request.password()})) << request.username();
        }
    }
    EXPECT_GE(createRequests().size(), 3u) << "the run was killed before any password was taken back";
}

}  // namespace
}  // namespace e2e
