// user create-batch: the local checks, the request, and the result file
// that holds the only copy of the generated passwords.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "cli_case.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The fixture adds nothing to CliTest.
class UserCreateBatchTest : public CliTest {};

// Three users, as a reply to a count of 5, with text that needs escaping.
const char* const kThreeUsers = R"({"users":[
    {"username":"stu1","password":"a<b>&c"},
    {"username":"stu2"},
    {"username":"\u5b66\u751f3","password":"x\"y\\z"}]})";
const char* const kThreeUsersFile =
    "[\n"
    "  {\n"
    "    \"username\": \"stu1\",\n"
    "    \"password\": \"a\\u003cb\\u003e\\u0026c\"\n"
    "  },\n"
    "  {\n"
    "    \"username\": \"stu2\"\n"
    "  },\n"
    "  {\n"
    "    \"username\": \"\xe5\xad\xa6\xe7\x94\x9f"
    "3\",\n"
    "    \"password\": \"x\\\"y\\\\z\"\n"
    "  }\n"
    "]";
// Asks for 5 users; the replies return 3, and the success message reports the 3 the reply holds.
const std::vector<std::string> kBatchArgs = {"user", "create-batch", "-u", "stu", "-c", "5"};

// Formats a time as local time in the file-name stamp format. Its fixed-width fields run from year
// to second, so stamps compare correctly as strings.
std::string localStamp(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return stamp;
}

std::string readAll(const fs::path& path) {
    // Binary mode, so the file's bytes are compared unchanged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> batchFiles(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // rfind at position 0 tests the prefix only; the set keeps the names sorted and unique.
        if (name.rfind("user_batch_", 0) == 0) names.insert(name);
    }
    return names;
}

unsigned fileMode(const fs::path& path) {
    // A failed stat is reported, but the zeroed struct still gives mode 0, so the test goes on.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // 07777 keeps the permission bits together with setuid, setgid and sticky, so an extra special
    // bit also fails the 0600 check.
    return st.st_mode & 07777;
}

// The stamp in user_batch_<stamp>[_n].txt, checked for its shape.
std::string stampOf(const std::string& name) {
    const std::string shape = "dddd-dd-dd_dd-dd-dd";
    // 11 is the length of "user_batch_"; the 19 characters after it must have digits wherever the
    // shape has d and non-digits everywhere else.
    std::string stamp = name.substr(11, shape.size());
    for (size_t i = 0; i < shape.size(); ++i) {
        EXPECT_EQ(shape[i] == 'd', std::isdigit(static_cast<unsigned char>(stamp[i])) != 0) << name;
    }
    return stamp;
}

std::string expectedOut(const fs::path& file) {
    return "Successfully created 3 users with prefix 'stu'\nWriting batch-created user file...\n"
           "Successfully exported user batch info to file: " +
           file.string() + "\n";
}

TEST_F(UserCreateBatchTest, RefusesBadFlagsBeforeAnyCall) {
    // An hour before now, so the expire time is already past.
    const std::string past = std::to_string(std::time(nullptr) - 3600);
    struct Row {
        std::vector<std::string> flags;  // after "user create-batch"
        std::string err;
    };
    // Each row is refused with no call. The last two rows show the checks run in order: account
    // type, then expire time, then count, so a missing count goes unreported while an earlier
    // check fails.
    const Row rows[] = {
        {{"-c", "5"}, "username prefix cannot be empty"},
        {{"-u", "s", "-c", "5"}, "username prefix must be 2-16 characters, got 1 characters"},
        {{"-u", "st u", "-c", "5"},
         "username prefix contains invalid characters. Only letters, numbers, and special characters (!, @, $, _, ., "
         "-) are allowed"},
        {{"-u", "stu", "-c", "5", "-t", "admin"},
         "invalid account type 'admin'. Must be one of: 'regularUser', 'shortTermUser'"},
        {{"-u", "stu", "-c", "5", "--expire", past}, "invalid expire time format. Please use UNIX second"},
        {{"-u", "stu"}, "count must be greater than 0"},
        {{"-u", "stu", "-c", "-2"}, "count must be greater than 0"},
        // The first failing check decides.
        {{"-u", "stu", "-t", "admin", "--expire", past},
         "invalid account type 'admin'. Must be one of: 'regularUser', 'shortTermUser'"},
        {{"-u", "stu", "--expire", past}, "invalid expire time format. Please use UNIX second"},
    };
    for (const Row& row : rows) {
        // Labels any failure with the row's expected error.
        SCOPED_TRACE(row.err);
        std::vector<std::string> args = {"user", "create-batch"};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        runCase({.args = args, .err = row.err, .calls = std::vector<Call>{}});
    }
}

TEST_F(UserCreateBatchTest, SendsTheFlags) {
    // No upper bound on the expire time, a short-term batch may leave it
    // out, and the device limit goes as given.
    runCase(
        {.args = {"user", "create-batch", "--username", "stu", "--count", "2", "--account-type",
                  "shortTermUser", "--group-name", "g1", "--device-limit", "0", "--enforced-mfa"},
         .replies = {{"UserCreateInBatch", fake::Reply::ok()}},
         .err = "all users failed to create, please check the user group name if it exists",
         .calls = {{authCall("UserCreateInBatch", R"({"user_prefix":"stu","user_total":2,"user_group":"g1",
                         "account_type":"shortTermUser","enforced_mfa":true})")}}});
    // A very large --expire is sent unchanged, and the default account type and device limit 3 are
    // filled in.
    runCase({.args = {"user", "create-batch", "-u", "stu", "-c", "1", "--expire", "99999999999999"},
             .replies = {{"UserCreateInBatch", fake::Reply::ok()}},
             .err = "all users failed to create, please check the user group name if it exists",
             .calls = {{authCall("UserCreateInBatch", R"({"user_prefix":"stu","user_total":1,
                         "expire_at":99999999999999,"account_type":"regularUser","device_limit":3})")}}});
    EXPECT_TRUE(batchFiles(workDir()).empty());
}

TEST_F(UserCreateBatchTest, ExpireAt) {
    // Local time is UTC+8: the date is 2049-12-31 16:00 UTC.
    runCase({.args = {"user", "create-batch", "-u", "stu", "-c", "1", "--expire-at", "2050-01-01"},
             .replies = {{"UserCreateInBatch", fake::Reply::ok()}},
             .env = {{"TZ", "CST-8"}},
             .err = "all users failed to create, please check the user group name if it exists",
             .calls = {{authCall("UserCreateInBatch", R"({"user_prefix":"stu","user_total":1,
                         "expire_at":2524579200,"account_type":"regularUser","device_limit":3})")}}});
    struct Row {
        std::vector<std::string> flags;  // after "user create-batch -u stu -c 1"
        std::string err;
    };
    // A time already past, including a zero duration, gets the --expire message. A duration too
    // large for the latest expire time and an hour of 24 each get their own --expire-at message.
    const Row rows[] = {
        {{"--expire", "2524608000", "--expire-at", "2050-01-01"},
         "--expire-at cannot be combined with --expire"},
        {{"--expire-at", "2020-01-01T00:00:00Z"}, "invalid expire time format. Please use UNIX second"},
        {{"--expire-at", "0s"}, "invalid expire time format. Please use UNIX second"},
        {{"--expire-at", "9223372036854s"},
         "invalid --expire-at \"9223372036854s\": later than the latest expire time, 2057-07-07 11:18:32 UTC"},
        {{"--expire-at", "2050-01-01 24:00"},
         "invalid --expire-at \"2050-01-01 24:00\": want a duration such as 90d, a date (2026-12-01), a "
         "local date "
         "and time (2026-12-01 08:30) or an RFC 3339 time"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.err);
        std::vector<std::string> args = {"user", "create-batch", "-u", "stu", "-c", "1"};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        runCase({.args = args, .err = row.err, .calls = std::vector<Call>{}});
    }
}

TEST_F(UserCreateBatchTest, ManagerRefusal) {
    // The errorMsg text is pulled out of the NOT_FOUND status.
    runCase({.args = kBatchArgs,
             .replies = {{"UserCreateInBatch", fake::Reply::error(grpc::StatusCode::NOT_FOUND,
                                                                  R"(desc = {"errorMsg":"no such group"})")}},
             .err = "batch creation failed: no such group"});
    EXPECT_TRUE(batchFiles(workDir()).empty());
}

TEST_F(UserCreateBatchTest, WritesTheResultFile) {
    // Stamps taken before and after the run bracket the stamp in the file name, which shows it
    // uses local time at the moment of writing.
    const std::string before = localStamp(std::time(nullptr));
    RunResult r = run({.args = kBatchArgs, .replies = {{"UserCreateInBatch", fake::Reply::ok(kThreeUsers)}}});
    const std::string after = localStamp(std::time(nullptr));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const auto files = batchFiles(workDir());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = *files.begin();
    const std::string stamp = stampOf(name);
    EXPECT_EQ(name, "user_batch_" + stamp + ".txt");
    EXPECT_LE(before, stamp);  // local time of writing
    EXPECT_LE(stamp, after);

    // canonical resolves any link in workDir, matching the full path the CLI prints.
    const fs::path file = fs::canonical(workDir()) / name;
    EXPECT_EQ(r.out, expectedOut(file));
    EXPECT_EQ(readAll(file), kThreeUsersFile);
    // Owner read and write only, because the file holds the generated passwords.
    EXPECT_EQ(fileMode(file), 0600u);
}

TEST_F(UserCreateBatchTest, NeverReplacesAnEarlierFile) {
    // Earlier results for every second around the run, twice each, as two
    // batches in one second would leave them.
    std::map<fs::path, std::string> earlier;
    const std::time_t now = std::time(nullptr);
    // Covers from 5 seconds before to 120 seconds after now with plain and _2 names, so both runs
    // find those names taken, whatever second they write in.
    for (std::time_t t = now - 5; t <= now + 120; ++t) {
        for (const char* suffix : {"", "_2"}) {
            const fs::path path = workDir() / ("user_batch_" + localStamp(t) + suffix + ".txt");
            earlier[path] = "earlier passwords " + path.filename().string();
            std::ofstream(path, std::ios::binary) << earlier[path];
        }
    }
    for (int batch = 1; batch <= 2; ++batch) {
        RunResult r =
            run({.args = kBatchArgs, .replies = {{"UserCreateInBatch", fake::Reply::ok(kThreeUsers)}}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }

    std::set<std::string> added;
    for (const std::string& name : batchFiles(workDir())) {
        if (!earlier.contains(workDir() / name)) added.insert(name);
    }
    ASSERT_EQ(added.size(), 2u);
    // If both runs fall in one second they take _3 and then _4; if they fall in different seconds,
    // each takes _3.
    for (const std::string& name : added) {
        const std::string stamp = stampOf(name);
        EXPECT_TRUE(name == "user_batch_" + stamp + "_3.txt" || name == "user_batch_" + stamp + "_4.txt")
            << name;
        EXPECT_EQ(readAll(workDir() / name), kThreeUsersFile);
        EXPECT_EQ(fileMode(workDir() / name), 0600u);
    }
    // Every earlier file keeps its own text, so no name was reused.
    for (const auto& [path, content] : earlier) EXPECT_EQ(readAll(path), content) << path;
}

TEST_F(UserCreateBatchTest, FallsBackToTheTokenDirectoryWhenTheWorkingDirectoryIsUnwritable) {
    // Nobody, not even root, can create files in /proc.
    fs::remove(workDir());
    // workDir becomes a link to /proc, so creating the result file there fails.
    fs::create_directory_symlink("/proc", workDir());
    RunResult r = run({.args = kBatchArgs, .replies = {{"UserCreateInBatch", fake::Reply::ok(kThreeUsers)}}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // The fallback directory under the test's home, where the CLI stores its token.
    const fs::path storeDir = home() / ".config" / "KOVAMCLI";
    const auto files = batchFiles(storeDir);
    ASSERT_EQ(files.size(), 1u);
    const std::string name = *files.begin();
    const fs::path file = storeDir / name;
    // The message quotes the open error for the working-directory path before naming the fallback
    // directory.
    EXPECT_EQ(r.out,
              "Successfully created 3 users with prefix 'stu'\nWriting batch-created user file...\n"
              "Could not write the file in the working directory (open /proc/" +
                  name + ": no such file or directory); writing it to " + storeDir.string() +
                  " instead\n"
                  "Successfully exported user batch info to file: " +
                  file.string() + "\n");
    EXPECT_EQ(readAll(file), kThreeUsersFile);
    EXPECT_EQ(fileMode(file), 0600u);
}

}  // namespace
}  // namespace e2e
