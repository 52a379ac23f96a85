// Files that cannot be written or read where the program expects them: each
// failure is one clear line, and what the user already had stays as it was.
// Tests run as root, who ignores permission bits, so places are made
// unwritable by other means: a path below a regular file, a directory where
// a file belongs, a read-only bind mount, a file-size limit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "cli_case.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

class FaultFilesTest : public CliTest {
protected:
    // Runs kovacli with dirs mounted read-only in a private mount namespace
    // (SKIP_WITHOUT_MOUNT_NAMESPACE first).
    static std::vector<std::string> withReadOnly(const std::vector<fs::path>& dirs) {
        std::string mounts;
        for (const fs::path& dir : dirs) {
            mounts += std::string(mounts.empty() ? "" : " && ") + "mount -o bind,ro '" + dir.string() +
                      "' '" + dir.string() + "'";
        }
        return inMountNamespace(mounts);
    }
    // Runs kovacli in a working directory that has been deleted.
    static std::vector<std::string> inDeletedDirectory() {
        return {"/bin/sh", "-c", "rmdir \"$PWD\" && exec \"$0\" \"$@\""};
    }
    fs::path storeDir() const { return tokenFile().parent_path(); }

    void expectNoTokensObtainedUnder(const std::vector<std::string>& runUnder, const std::string& reason);
    void expectEarlierExportKeptUnder(const std::vector<std::string>& runUnder, const std::string& reason);
    void expectBatchPrintedUnder(const std::vector<std::string>& runUnder, const std::string& op,
                                 const std::string& why);
};

const std::vector<std::string> kLogin = {"auth", "login", "-u", "kovaadmin", "-p", "K#tmo2Rq"};
const fake::Reply kNewSession =
    fake::Reply::ok(R"({"token":{"access_token":"acc-2","refresh_token":"ref-2"}})");
const fake::Reply kNewTokens = fake::Reply::ok(R"({"access_token":"acc-2","refresh_token":"ref-2"})");
const std::vector<std::string> kBatch = {"user", "create-batch", "-u", "stu", "-c", "1"};
const fake::Reply kOneUser = fake::Reply::ok(R"({"users":[{"username":"stu1","password":"Gen#pass1"}]})");
// What config shows for an empty configuration.
const std::string kConfigShown =
    "\n=== Manager Configuration ===\n\nDevice Limit Min: 0\nDevice Limit Max: 0\nDevice ID:        \n\n";
const std::string kBatchDone =
    "Successfully created 1 users with prefix 'stu'\nWriting batch-created user file...\n";

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<fs::path> filesIn(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    }
    return found;
}

TEST_F(FaultFilesTest, ConfigDirectoryBelowARegularFile) {
    const fs::path file = home() / "plain-file";
    std::ofstream(file) << "not a directory";
    const std::map<std::string, std::optional<std::string>> env = {
        {"XDG_CONFIG_HOME", (file / "cfg").string()}};
    // Found before the Manager hands out tokens it would revoke the old ones for.
    runCase({.args = kLogin,
             .replies = {{"AuthLoginWithPassword", kNewSession}},
             .env = env,
             .err = "failed to save tokens: failed to create config directory: mkdir " + file.string() +
                    ": not a directory",
             .calls = std::vector<Call>{}});
    runCase({.args = {"config"},
             .env = env,
             .err = "failed to read tokens file: open " + (file / "cfg/KOVAMCLI/tokens.json").string() +
                    ": not a directory",
             .calls = std::vector<Call>{}});
    EXPECT_EQ(readAll(file), "not a directory");
}

TEST_F(FaultFilesTest, TokenFileThatIsADirectory) {
    fs::create_directories(tokenFile() / "inside");
    runCase({.args = kLogin,
             .replies = {{"AuthLoginWithPassword", kNewSession}},
             .tokens = std::nullopt,
             .err = "failed to save tokens: failed to write tokens file: open " + tokenFile().string() +
                    ": is a directory",
             .calls = std::vector<Call>{}});
    runCase({.args = {"config"},
             .tokens = std::nullopt,
             .err = "failed to read tokens file: read " + tokenFile().string() + ": is a directory",
             .calls = std::vector<Call>{}});
    EXPECT_TRUE(fs::is_directory(tokenFile() / "inside"));
}

// The Manager revokes the old pair when it hands out a new one, so every
// command that obtains tokens first makes sure it can store them: when it
// cannot, the Manager is not called and the old session stays usable. Each
// way of signing in, run under runUnder, where saving fails for reason.
void FaultFilesTest::expectNoTokensObtainedUnder(const std::vector<std::string>& runUnder,
                                                 const std::string& reason) {
    const fake::Reply codeSent = fake::Reply::ok();
    struct SignIn {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, fake::Reply>> replies;
    };
    const std::vector<SignIn> signIns = {
        {kLogin, {{"AuthLoginWithPassword", kNewSession}}},
        {{"auth", "login-email-code", "-e", "a@example.com"},
         {{"AuthSendCodeToEmail", codeSent}, {"AuthLoginWithEmailCode", kNewSession}}},
        {{"auth", "login-email-code", "-e", "a@example.com", "-c", "123456"},
         {{"AuthLoginWithEmailCode", kNewSession}}},
        {{"auth", "login-phone-code", "--country-code", "86", "--phone-number", "1"},
         {{"AuthSendCodeToPhone", codeSent}, {"AuthLoginWithPhoneCode", kNewSession}}},
        {{"auth", "login-phone-code", "--country-code", "86", "--phone-number", "1", "-c", "123456"},
         {{"AuthLoginWithPhoneCode", kNewSession}}},
        {{"auth", "refresh-token"}, {{"AuthRefreshToken", kNewTokens}}},
    };
    for (const SignIn& signIn : signIns) {
        SCOPED_TRACE(signIn.args[1]);
        runCase({.args = signIn.args,
                 .stdinText = "123456\n",
                 .replies = signIn.replies,
                 .runUnder = runUnder,
                 .err = "failed to save tokens: failed to write tokens file: " + reason,
                 .calls = std::vector<Call>{}});
        EXPECT_EQ(tokenFileContent(), kSignedIn);
        EXPECT_TRUE(filesIn(storeDir(), ".tokens.json").empty()) << "temporary file left behind";
    }
}

TEST_F(FaultFilesTest, NoNewTokensAreObtainedIntoAReadOnlyStore) {
    SKIP_WITHOUT_MOUNT_NAMESPACE();
    fs::create_directories(storeDir());
    expectNoTokensObtainedUnder(withReadOnly({storeDir()}),
                                "open " + tokenFile().string() + ": read-only file system");
}

TEST_F(FaultFilesTest, NoNewTokensAreObtainedThatCannotBeSaved) {
    fs::create_directories(storeDir());
    expectNoTokensObtainedUnder({"/usr/bin/prlimit", "--fsize=1"},
                                "write " + tokenFile().string() + ": file too large");
}

TEST_F(FaultFilesTest, TokenFileReadableByOthersIsStillRead) {
    fs::create_directories(storeDir());
    std::ofstream(tokenFile()) << kSignedIn;
    fs::permissions(tokenFile(), fs::perms(0644));
    // Read as it is, and its mode left alone.
    runCase({.args = {"config"},
             .replies = {{"ManagerGetConfiguration", fake::Reply::ok()}},
             .out = kConfigShown,
             .calls = {{authCall("ManagerGetConfiguration")}}});
    EXPECT_EQ(fs::status(tokenFile()).permissions(), fs::perms(0644));
}

// Only a regular file of at most 1 MiB is read as the token file: nothing
// else at its name can hang the command or fill its memory.
TEST_F(FaultFilesTest, TokenFileMustBeASmallRegularFile) {
    const fs::path config = home() / "config";
    const fs::path file = config / "KOVAMCLI" / "tokens.json";
    const std::map<std::string, std::optional<std::string>> env = {{"XDG_CONFIG_HOME", config.string()}};
    const auto padded = [](std::size_t size) {
        return kSignedIn + std::string(size - strlen(kSignedIn), ' ');
    };
    const std::string notRegular =
        "failed to read tokens file: read " + file.string() + ": not a regular file";
    struct Row {
        std::string name;
        std::function<void()> plant;
        std::string err;
    };
    const std::vector<Row> rows = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, notRegular},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, notRegular},
        {"1 MiB and a byte", [&] { std::ofstream(file) << padded((1 << 20) + 1); },
         "failed to read tokens file: read " + file.string() + ": larger than 1 MiB"},
    };
    fs::create_directories(file.parent_path());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(file);
        row.plant();
        runCase({.args = {"config"}, .env = env, .err = row.err, .calls = std::vector<Call>{}});
    }
    // 1 MiB itself is still a token file.
    runCase({.args = {"config"},
             .replies = {{"ManagerGetConfiguration", fake::Reply::ok()}},
             .tokens = padded(1 << 20),
             .out = kConfigShown,
             .calls = {{authCall("ManagerGetConfiguration")}}});
}

// A relative HOME would put the session wherever the command happens to run.
TEST_F(FaultFilesTest, RelativeHomeIsRefused) {
    const std::map<std::string, std::optional<std::string>> env = {{"HOME", "relative-home"}};
    const std::string reason = "failed to get config directory: path in $HOME is relative";
    runCase({.args = {"config"}, .env = env, .err = reason, .calls = std::vector<Call>{}});
    runCase({.args = kLogin,
             .replies = {{"AuthLoginWithPassword", kNewSession}},
             .env = env,
             .err = "failed to save tokens: " + reason,
             .calls = std::vector<Call>{}});
    EXPECT_FALSE(fs::exists(workDir() / "relative-home"));
}

const fake::Reply kExported = fake::Reply::ok(R"({"content":"bmV3IGV4cG9ydA=="})");  // "new export"

// The previous export in the working directory stays whole, and nothing
// else is left.
void FaultFilesTest::expectEarlierExportKeptUnder(const std::vector<std::string>& runUnder,
                                                  const std::string& reason) {
    const fs::path target = fs::canonical(workDir()) / "audit_log.txt";
    std::ofstream(target) << "earlier export";
    runCase({.args = {"audit", "export-log"},
             .replies = {{"AuditExportLogs", kExported}},
             .runUnder = runUnder,
             .err = "failed to write audit log to file: " + reason});
    EXPECT_EQ(readAll(target), "earlier export");
    EXPECT_EQ(filesIn(workDir(), "").size(), 1u) << "temporary file left behind";
}

TEST_F(FaultFilesTest, AuditExportIntoAReadOnlyWorkingDirectory) {
    SKIP_WITHOUT_MOUNT_NAMESPACE();
    const fs::path target = fs::canonical(workDir()) / "audit_log.txt";
    expectEarlierExportKeptUnder(withReadOnly({workDir()}),
                                 "open " + target.string() + ": read-only file system");
}

TEST_F(FaultFilesTest, AuditExportWithoutAWritableWorkingDirectory) {
    const fs::path target = fs::canonical(workDir()) / "audit_log.txt";
    expectEarlierExportKeptUnder({"/usr/bin/prlimit", "--fsize=4"},
                                 "write " + target.string() + ": file too large");

    fs::remove(target);
    fs::create_directory(target);
    runCase({.args = {"audit", "export-log"},
             .replies = {{"AuditExportLogs", kExported}},
             .err = "failed to write audit log to file: open " + target.string() + ": is a directory"});

    fs::remove(target);
    runCase({.args = {"audit", "export-log"},
             .replies = {{"AuditExportLogs", kExported}},
             .runUnder = inDeletedDirectory(),
             .err = "failed to get working directory: getwd: no such file or directory"});
}

// A replaced export keeps the permissions of the user's own earlier file,
// but never the set-id bits or write access for others, and nothing of a
// file another user planted there: its planter may not rewrite the export.
TEST_F(FaultFilesTest, AuditExportKeepsOnlySafeModes) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    constexpr uid_t kNobody = 65534;
    const fs::path target = fs::canonical(workDir()) / "audit_log.txt";
    struct Row {
        std::string name;
        uid_t owner;
        mode_t planted, want;
    };
    const std::vector<Row> rows = {
        {"own 6777 file", ::geteuid(), 06777, 0755},
        {"own 0666 file", ::geteuid(), 0666, 0644},
        {"own 0750 file", ::geteuid(), 0750, 0750},
        {"another user's 6777 file", kNobody, 06777, 0644 & ~mask},
        {"another user's 0600 file", kNobody, 0600, 0644 & ~mask},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(target);
        std::ofstream(target) << "planted";
        // In this order: a change of owner clears the set-id bits.
        ASSERT_EQ(::chown(target.c_str(), row.owner, row.owner), 0);
        ASSERT_EQ(::chmod(target.c_str(), row.planted), 0);
        runCase({.args = {"audit", "export-log"},
                 .replies = {{"AuditExportLogs", fake::Reply::ok(R"({"content":"bmV3IGV4cG9ydA=="})")}},
                 .out = "Successfully exported log to file: " + target.string() + "\n"});
        struct stat st {};
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        EXPECT_EQ(readAll(target), "new export");
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, row.want);
    }
}

// Neither the working directory nor the store can take the batch file
// under runUnder, where each attempt fails with op and why: both reasons are
// given, and the credentials, which exist nowhere else, are printed.
void FaultFilesTest::expectBatchPrintedUnder(const std::vector<std::string>& runUnder, const std::string& op,
                                             const std::string& why) {
    const std::string work = (fs::canonical(workDir()) / "user_batch_").string();
    const std::string store = (storeDir() / "user_batch_").string();
    const RunResult r =
        run({.args = kBatch, .replies = {{"UserCreateInBatch", kOneUser}}, .runUnder = runUnder});
    EXPECT_EQ(r.exitCode, 1);
    const std::string head = "failed to write user batch info to file: " + op + " " + work;
    const std::string stamp = r.err.substr(std::string("2026/01/01 00:00:00 ").size() + head.size(),
                                           std::string("2026-01-01_00-00-00").size());
    const auto reason = [&](const std::string& prefix) { return op + " " + prefix + stamp + ".txt: " + why; };
    EXPECT_EQ(r.out, kBatchDone + "Could not write the file in the working directory (" + reason(work) +
                         "); writing it to " + storeDir().string() + " instead\n" +
                         "[\n  {\n    \"username\": \"stu1\",\n    \"password\": \"Gen#pass1\"\n  }\n]\n");
    EXPECT_TRUE(isErrorLine(r.err, "failed to write user batch info to file: " + reason(work) + "; " +
                                       reason(store) +
                                       "; the users were created; their credentials are printed above"));
    EXPECT_TRUE(filesIn(workDir(), "user_batch_").empty());
    EXPECT_TRUE(filesIn(storeDir(), "user_batch_").empty());
}

TEST_F(FaultFilesTest, BatchFileWithoutAWritableWorkingDirectory) {
    // A deleted working directory: the file goes beside the tokens instead.
    RunResult r =
        run({.args = kBatch, .replies = {{"UserCreateInBatch", kOneUser}}, .runUnder = inDeletedDirectory()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto saved = filesIn(storeDir(), "user_batch_");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(readAll(saved.front()).find("Gen#pass1"), std::string::npos);
    EXPECT_TRUE(
        r.out.ends_with("Successfully exported user batch info to file: " + saved.front().string() + "\n"))
        << r.out;

    fs::create_directory(workDir());
    fs::remove(saved.front());
    expectBatchPrintedUnder({"/usr/bin/prlimit", "--fsize=1"}, "write", "file too large");
}

TEST_F(FaultFilesTest, BatchFileWithoutAWritableDirectoryAtAll) {
    SKIP_WITHOUT_MOUNT_NAMESPACE();
    fs::create_directories(storeDir());
    expectBatchPrintedUnder(withReadOnly({workDir(), storeDir()}), "open", "read-only file system");
}

}  // namespace
}  // namespace e2e
