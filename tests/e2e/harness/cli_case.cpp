/*
 * Runs kovacli as a child process for each test case against a fresh fake Manager, then checks
 * what it printed, its exit code and the calls it made. SetUp makes a temporary root holding home
 * and work directories. run starts a new FakeManager scripted with the case's replies, writes or
 * removes the token file under that home, and passes HOME and the Manager address unless the case
 * sets them. runCase checks a run's output, its stamped error line and each recorded call in
 * order, and TearDown drops the Manager and deletes the root. Further helpers build an unshare
 * wrapper, probe once whether it works, and read a descriptor.
 */
#include "cli_case.h"

#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace e2e {

namespace fs = std::filesystem;

::testing::AssertionResult isErrorLine(const std::string& err, const std::string& message) {
    // "2026/12/16 06:25:21 " is 20 characters.
    const std::string pattern = "dddd/dd/dd dd:dd:dd ";
    // A standard error shorter than the 20-character stamp fails here without indexing past its
    // end.
    bool stampOk = err.size() >= pattern.size();
    for (size_t i = 0; stampOk && i < pattern.size(); ++i) {
        // Each 'd' needs a digit and every other character must match exactly; the cast keeps
        // negative chars out of isdigit.
        stampOk =
            pattern[i] == 'd' ? std::isdigit(static_cast<unsigned char>(err[i])) != 0 : err[i] == pattern[i];
    }
    std::string want = message;
    // A message without a final line feed gets one, so "EOF" matches "...EOF\n"; the rest must
    // equal it whole, so a second line fails.
    if (want.empty() || want.back() != '\n') want += '\n';
    if (stampOk && err.substr(pattern.size()) == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "stderr was:\n[" << err << "]\nwanted a timestamp and:\n[" << want << "]";
}

void CliTest::SetUp() {
    std::string tmpl = (fs::temp_directory_path() / "kovacli-e2e-XXXXXX").string();
    // mkdtemp fills in the X's inside tmpl's own buffer, so tmpl then names the directory made.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    home_ = root_ / "home";
    work_ = root_ / "work";
    fs::create_directories(home_);
    fs::create_directories(work_);
}

void CliTest::TearDown() {
    manager_.reset();
    std::error_code ec;
    // Owner permissions go back on the root first so remove_all can still delete it; the
    // error_code forms keep cleanup from throwing.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

fs::path CliTest::tokenFile() const { return home_ / ".config" / "KOVAMCLI" / "tokens.json"; }

std::optional<std::string> fileContent(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives nullopt, which tests tell apart from an empty file.
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::optional<std::string> CliTest::tokenFileContent() const { return fileContent(tokenFile()); }

RunResult CliTest::run(const Case& c) {
    // Dropping the last Manager first means calls() later holds only this run's calls.
    manager_.reset();
    if (!c.managerDown) {
        manager_ = std::make_unique<fake::FakeManager>();
        EXPECT_TRUE(manager_->started()) << "the fake Manager could not listen";
        for (const auto& [method, reply] : c.replies) manager_->script(method, reply);
    }
    // With no tokens the file is removed, so the run starts signed out.
    if (c.tokens) {
        fs::create_directories(tokenFile().parent_path());
        std::ofstream(tokenFile(), std::ios::binary) << *c.tokens;
    } else {
        std::error_code ec;
        fs::remove(tokenFile(), ec);
    }
    RunOptions options;
    options.stdinText = c.stdinText;
    options.workDir = work_.string();
    options.stdoutClosed = c.stdoutClosed;
    options.stdoutFile = c.stdoutFile;
    options.env = c.env;
    // try_emplace keeps a case's own HOME or Manager address over these defaults.
    options.env.try_emplace("HOME", home_.string());
    options.env.try_emplace("KOVACLI_MANAGER_ADDRESS",
                            manager_ ? manager_->address() : fake::absentManagerAddress());
    // Otherwise runUnder's first element is the program, then its arguments, the kovacli path and
    // kovacli's arguments: with {"/bin/sh", "-c", script} the script sees kovacli as $0.
    if (c.runUnder.empty()) return runProgram(kovacliPath(), c.args, options);
    std::vector<std::string> args(c.runUnder.begin() + 1, c.runUnder.end());
    args.push_back(kovacliPath());
    args.insert(args.end(), c.args.begin(), c.args.end());
    return runProgram(c.runUnder.front(), args, options);
}

void CliTest::runCase(const Case& c) {
    RunResult r = run(c);
    EXPECT_FALSE(r.hung) << "kovacli was still running; it was killed";
    EXPECT_EQ(r.out, c.out);
    if (c.err.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_TRUE(isErrorLine(r.err, c.err));
    }
    // -2 means not set: then 1 when an error line is expected, else 0.
    EXPECT_EQ(r.exitCode, c.exit != -2 ? c.exit : (c.err.empty() ? 0 : 1));
    // Without expected calls, or with no Manager running, calls are not checked.
    if (!c.calls || !manager_) return;

    auto got = manager_->calls();
    ASSERT_EQ(got.size(), c.calls->size()) << "number of calls to the Manager";
    for (size_t i = 0; i < got.size(); ++i) {
        const Call& want = (*c.calls)[i];
        SCOPED_TRACE("call " + std::to_string(i + 1) + " " + want.method);
        EXPECT_EQ(got[i].method, want.method);
        std::string diff;
        EXPECT_TRUE(fake::FakeManager::sameRequest(want.method, want.request, got[i].json, &diff))
            << diff << "\nactual request: " << got[i].json;
        EXPECT_EQ(got[i].authorization(), want.auth);
    }
}

void CliTest::runCases(const std::vector<NamedCase>& cases) {
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        runCase(c);
    }
}

std::vector<std::string> inMountNamespace(const std::string& setup) {
    // The setup runs inside a new mount namespace, then exec replaces the shell with the program
    // appended after this list, so only that program sees the mounts.
    return {"/usr/bin/unshare", "-m", "/bin/sh", "-c", setup + " && exec \"$0\" \"$@\""};
}

const std::optional<std::string>& mountNamespaceUnavailable() {
    // A function-local static: the probe runs once per test process and later calls reuse its
    // answer.
    static const std::optional<std::string> why = []() -> std::optional<std::string> {
        std::string dir = (fs::temp_directory_path() / "kovacli-e2e-mount-XXXXXX").string();
        if (::mkdtemp(dir.data()) == nullptr) return "no directory to probe a mount namespace in";
        std::vector<std::string> probe = inMountNamespace("mount --bind '" + dir + "' '" + dir + "'");
        // The probe bind-mounts the temporary directory onto itself; exit 0 means both the mount
        // and this program ran.
        probe.push_back("/bin/true");  // the program run once the mount worked
        const RunResult r = runProgram(probe.front(), {probe.begin() + 1, probe.end()}, RunOptions{});
        fs::remove(dir);
        if (r.exitCode == 0) return std::nullopt;
        // Only the first line of the probe's standard error is kept as the reason.
        std::string reason = r.err.substr(0, r.err.find('\n'));
        return "no mount namespace can be made here: " + reason;
    }();
    return why;
}

std::string readUpTo(int fd, const std::string& want) {
    std::string got;
    pollfd ready{fd, POLLIN, 0};
    char buffer[4096];
    // Stops once at least want.size() bytes arrived, after 5000 ms with nothing to read, or at end
    // or error; a read takes up to 4096 bytes, so more than wanted can come back.
    while (got.size() < want.size() && ::poll(&ready, 1, 5000) > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

}  // namespace e2e
