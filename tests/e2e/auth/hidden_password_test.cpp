// Secrets typed at a real terminal: auth retrieve-pwd's new password never
// shows, codes do, and the terminal gets its echo back however the command
// ends; a -stdin secret flag asks for its secret and hides it too.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>

#include "cli_case.h"

namespace e2e {
namespace {

// The session leader on the terminal, as a shell with job control: it runs
// the job in a foreground process group of its own, so that the job's stop
// signals really stop it (in an orphaned group the kernel would discard
// them), and ends as the job ended. Only calls that are safe after a fork.
[[noreturn]] void runAsJob(char* const argv[], char* const envp[]) {
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        // A background group may not take the terminal unless SIGTTOU is held.
        sigset_t ttou, before;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, &before);
        tcsetpgrp(STDIN_FILENO, getpid());
        sigprocmask(SIG_SETMASK, &before, nullptr);
        execve(argv[0], argv, envp);
        _exit(127);
    }
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigaction(WTERMSIG(status), &byDefault, nullptr);
        kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// kovacli running on a pseudo-terminal; the test types on the other side.
class TerminalSession {
public:
    TerminalSession(const std::vector<std::string>& args, const std::filesystem::path& home,
                    const std::string& managerAddress, bool errorsToFile = false) {
        // Everything the child needs is prepared before the fork: the test
        // process has threads, so the child may only fork and exec.
        std::vector<std::string> words = {kovacliPath()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::string homeVar = "HOME=" + home.string(), pathVar = "PATH=/usr/bin:/bin", tzVar = "TZ=UTC";
        std::string addressVar = "KOVACLI_MANAGER_ADDRESS=" + managerAddress;
        char* envp[] = {homeVar.data(), pathVar.data(), tzVar.data(), addressVar.data(), nullptr};

        // Standard error to a file instead of the terminal, to tell what goes where.
        const std::string errorsPath = (home / "stderr.txt").string();
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (errorsToFile) {
                const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(errors, STDERR_FILENO);
            }
            runAsJob(argv.data(), envp);
        }
        // Holding the terminal open lets the test look at its settings after
        // the child is gone.
        if (pid_ > 0) terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    }
    ~TerminalSession() {
        if (pid_ > 0 && !exited_) {
            if (const pid_t job = jobGroup(); job > 0 && job != pid_) kill(-job, SIGKILL);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0) close(terminal_);
        if (master_ >= 0) close(master_);
    }

    bool started() const { return pid_ > 0 && terminal_ >= 0; }

    // The process group in the foreground of the terminal: kovacli's own,
    // whose id is kovacli's process id, once it has started.
    pid_t jobGroup() const { return tcgetpgrp(master_); }

    // Waits until kovacli is stopped, as /proc shows it; gives up after half
    // a minute.
    bool waitStopped() const {
        for (int i = 0; i < 3000; ++i) {
            std::ifstream stat("/proc/" + std::to_string(jobGroup()) + "/stat");
            std::string line;
            std::getline(stat, line);
            // "pid (comm) S ...": the state follows the command's closing parenthesis.
            const auto state = line.rfind(") ");
            if (state != std::string::npos && line[state + 2] == 'T') return true;
            usleep(10'000);
        }
        return false;
    }

    // Waits until the terminal's echo is on (or off); gives up after half a minute.
    bool waitEchoes(bool on) const {
        for (int i = 0; i < 3000 && echoes() != on; ++i) usleep(10'000);
        return echoes() == on;
    }

    // Reads the screen until text shows up after what earlier calls found;
    // gives up after half a minute of silence.
    bool waitFor(const std::string& text) {
        for (;;) {
            if (auto at = screen_.find(text, searchFrom_); at != std::string::npos) {
                searchFrom_ = at + text.size();
                return true;
            }
            if (!readSome(30'000)) return false;
        }
    }

    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // Waits for the child to end and collects what is left on the screen.
    int waitExit() {
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        while (readSome(0)) {
        }
        return status;
    }

    bool echoes() const {
        termios settings{};
        return tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

    // Everything shown so far, with the terminal's carriage returns removed.
    const std::string& screen() const { return screen_; }

private:
    bool readSome(int timeoutMs) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\r') screen_ += buffer[i];
        }
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1, terminal_ = -1;
    bool exited_ = false;
    std::string screen_;
    std::size_t searchFrom_ = 0;
};

class AuthHiddenPasswordTest : public CliTest {};

const std::vector<std::string> kRetrieve = {"auth", "retrieve-pwd", "-e", "admin@example.com"};
constexpr const char* kCodePrompt = "Enter verification code received in email (or 'quit' to cancel): ";
constexpr const char* kPasswordPrompt = "Enter new password (or 'quit' to cancel): ";

// The Manager was asked for the code, then for the reset with code 246810
// and password Good#Pass1.
void expectReset(const fake::FakeManager& manager) {
    const auto calls = manager.calls();
    ASSERT_EQ(calls.size(), 2u);
    std::string difference;
    EXPECT_TRUE(fake::FakeManager::sameRequest(
        "AuthRetrievePassword",
        R"({"username":"admin@example.com","email_code":"246810","new_password":"Good#Pass1"})",
        calls[1].json, &difference))
        << difference;
}

TEST_F(AuthHiddenPasswordTest, PasswordIsNotEchoedButTheCodeIs) {
    fake::FakeManager manager;
    ASSERT_TRUE(manager.started());
    manager.script("AuthSendCodeToEmail", fake::Reply::ok());
    manager.script("AuthRetrievePassword", fake::Reply::ok());

    TerminalSession session(kRetrieve, home(), manager.address());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(kCodePrompt)) << session.screen();
    session.type("246810\n");
    ASSERT_TRUE(session.waitFor("246810\n")) << session.screen();  // codes show as typed
    ASSERT_TRUE(session.waitFor(kPasswordPrompt)) << session.screen();
    session.type("weakpassword\n");
    // Only the line feed shows, so the next line starts where it should.
    ASSERT_TRUE(session.waitFor("\nPassword must contain at least one letter")) << session.screen();
    ASSERT_TRUE(session.waitFor(kPasswordPrompt)) << session.screen();
    session.type("Good#Pass1\n");
    ASSERT_TRUE(session.waitFor("\n\nSuccessfully reset password for email 'admin@example.com'\n"))
        << session.screen();

    const int status = session.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(session.screen().find("weakpassword"), std::string::npos) << session.screen();
    EXPECT_EQ(session.screen().find("Good#Pass1"), std::string::npos) << session.screen();
    EXPECT_TRUE(session.echoes());
    expectReset(manager);
}

TEST_F(AuthHiddenPasswordTest, EchoComesBackWhenTheCommandEnds) {
    struct Row {
        const char* name;
        std::string keys;  // typed at the password prompt
        bool interrupted;
    };
    const Row rows[] = {
        {"Ctrl-C", "\x03", true},
        {"quit", "quit\n", false},
        {"end of input", "\x04", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake::FakeManager manager;
        ASSERT_TRUE(manager.started());
        manager.script("AuthSendCodeToEmail", fake::Reply::ok());

        TerminalSession session(kRetrieve, home(), manager.address());
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.waitFor(kCodePrompt)) << session.screen();
        session.type("1\n");
        ASSERT_TRUE(session.waitFor(kPasswordPrompt)) << session.screen();
        EXPECT_FALSE(session.echoes());
        session.type(row.keys);

        const int status = session.waitExit();
        if (row.interrupted) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        }
        EXPECT_TRUE(session.echoes());
        EXPECT_EQ(manager.calls().size(), 1u);
    }
}

// Ctrl-Z at the password prompt: the shell the user returns to must echo,
// and the password typed after fg must not.
TEST_F(AuthHiddenPasswordTest, EchoComesBackWhileStoppedAndGoesAgainOnContinue) {
    fake::FakeManager manager;
    ASSERT_TRUE(manager.started());
    manager.script("AuthSendCodeToEmail", fake::Reply::ok());
    manager.script("AuthRetrievePassword", fake::Reply::ok());

    TerminalSession session(kRetrieve, home(), manager.address());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(kCodePrompt)) << session.screen();
    session.type("246810\n");
    ASSERT_TRUE(session.waitFor(kPasswordPrompt)) << session.screen();
    EXPECT_FALSE(session.echoes());

    session.type("\x1a");  // Ctrl-Z
    ASSERT_TRUE(session.waitStopped());
    EXPECT_TRUE(session.echoes());

    ASSERT_EQ(kill(session.jobGroup(), SIGCONT), 0);
    EXPECT_TRUE(session.waitEchoes(false));
    session.type("Good#Pass1\n");
    ASSERT_TRUE(session.waitFor("\n\nSuccessfully reset password for email 'admin@example.com'\n"))
        << session.screen();

    const int status = session.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(session.screen().find("Good#Pass1"), std::string::npos) << session.screen();
    EXPECT_TRUE(session.echoes());
    expectReset(manager);
}

// --new-pwd-stdin at a terminal: a prompt on standard error, nothing of the
// password on the screen, echo back at the end; from a pipe nothing changes
// (the secret-from-stdin tests).
TEST_F(AuthHiddenPasswordTest, StdinSecretIsAskedForWithEchoOff) {
    fake::FakeManager manager;
    ASSERT_TRUE(manager.started());
    manager.script("UserResetPassword", fake::Reply::ok());
    std::filesystem::create_directories(tokenFile().parent_path());
    std::ofstream(tokenFile()) << kSignedIn;

    for (bool errorsToFile : {false, true}) {
        SCOPED_TRACE(errorsToFile ? "standard error to a file" : "standard error on the terminal");
        TerminalSession session({"user", "reset-pwd", "-u", "bob", "--new-pwd-stdin"}, home(),
                                manager.address(), errorsToFile);
        ASSERT_TRUE(session.started());
        if (!errorsToFile) ASSERT_TRUE(session.waitFor("New password: ")) << session.screen();
        EXPECT_TRUE(session.waitEchoes(false));
        session.type("N3w-pass\n");
        if (!errorsToFile) ASSERT_TRUE(session.waitFor("\nRetype new password: ")) << session.screen();
        session.type("N3w-pass\n");
        ASSERT_TRUE(session.waitFor("\nSuccessfully reset password for user bob\n")) << session.screen();
        const int status = session.waitExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(session.screen().find("N3w-pass"), std::string::npos) << session.screen();
        EXPECT_TRUE(session.echoes());
        if (errorsToFile) {
            EXPECT_EQ(session.screen().find("password: "), std::string::npos) << session.screen();
            EXPECT_EQ(fileContent(home() / "stderr.txt"), "New password: Retype new password: ");
        }
    }
    const auto calls = manager.calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        std::string difference;
        EXPECT_TRUE(fake::FakeManager::sameRequest(
            "UserResetPassword", R"({"username":"bob","new_password":"N3w-pass"})", call.json, &difference))
            << difference;
    }
}

// A password being set is typed blind, so it is asked for twice: a typo
// would become the password. The two must agree before anything is sent;
// every other secret is asked for once.
TEST_F(AuthHiddenPasswordTest, APasswordBeingSetIsTypedTwice) {
    std::filesystem::create_directories(tokenFile().parent_path());
    std::ofstream(tokenFile()) << kSignedIn;
    const fake::Reply admin = fake::Reply::ok(R"({"username":"kovaadmin"})");
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> before;  // prompts answered first, once each
        std::string prompt, retype;
        std::string mismatch;
        std::vector<std::pair<std::string, fake::Reply>> replies;
        std::string done;
        std::string method, request;  // the last call, with the password "N3w#pass1"
    } rows[] = {
        {{"auth", "modify-password", "--old-password-stdin", "--new-password-stdin"},
         {{"Old password: ", "Old#pass1"}},
         "New password: ",
         "Retype new password: ",
         "--new-password-stdin: the new passwords do not match",
         {{"AdminUserInfo", admin}, {"AuthModifyPassword", fake::Reply::ok()}},
         "Successfully modified password for user kovaadmin\n",
         "AuthModifyPassword",
         R"({"username":"kovaadmin","old_password":"Old#pass1","new_password":"N3w#pass1"})"},
        {{"auth", "set-new-password", "--access-token-stdin", "--new-password-stdin"},
         {{"Access token: ", "tmp-9"}},
         "New password: ",
         "Retype new password: ",
         "--new-password-stdin: the new passwords do not match",
         {{"AuthSetNewPassword", fake::Reply::ok()}},
         "Successfully set new password\n",
         "AuthSetNewPassword",
         R"({"access_token":"tmp-9","new_password":"N3w#pass1"})"},
        {{"user", "reset-pwd", "-u", "bob", "--new-pwd-stdin"},
         {},
         "New password: ",
         "Retype new password: ",
         "--new-pwd-stdin: the new passwords do not match",
         {{"UserResetPassword", fake::Reply::ok()}},
         "Successfully reset password for user bob\n",
         "UserResetPassword",
         R"({"username":"bob","new_password":"N3w#pass1"})"},
        {{"user", "create", "-u", "alice", "--password-stdin"},
         {},
         "Password: ",
         "Retype password: ",
         "--password-stdin: the passwords do not match",
         {{"UserCreate", fake::Reply::ok()}},
         "Successfully created user named 'alice'\n",
         "UserCreate",
         R"({"username":"alice","password":"N3w#pass1","account_type":"regularUser","device_limit":3})"},
    };
    for (const auto& row : rows) {
        for (const bool same : {true, false}) {
            SCOPED_TRACE(row.args[1] + (same ? ", typed the same" : ", typed differently"));
            fake::FakeManager manager;
            ASSERT_TRUE(manager.started());
            for (const auto& [method, reply] : row.replies) manager.script(method, reply);

            TerminalSession session(row.args, home(), manager.address());
            ASSERT_TRUE(session.started());
            for (const auto& [prompt, answer] : row.before) {
                ASSERT_TRUE(session.waitFor(prompt)) << session.screen();
                session.type(answer + "\n");
            }
            ASSERT_TRUE(session.waitFor(row.prompt)) << session.screen();
            EXPECT_FALSE(session.echoes());
            session.type("N3w#pass1\n");
            ASSERT_TRUE(session.waitFor("\n" + row.retype)) << session.screen();
            session.type(same ? "N3w#pass1\n" : "N3w#pass2\n");

            // The error line starts with its time.
            ASSERT_TRUE(session.waitFor(same ? "\n" + row.done : " " + row.mismatch + "\n"))
                << session.screen();
            const int status = session.waitExit();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (same ? 0 : 1)) << status;
            EXPECT_EQ(session.screen().find("N3w#pass"), std::string::npos) << session.screen();
            EXPECT_TRUE(session.echoes());
            const auto calls = manager.calls();
            if (!same) {
                EXPECT_TRUE(calls.empty());
                continue;
            }
            ASSERT_FALSE(calls.empty());
            std::string difference;
            EXPECT_TRUE(
                fake::FakeManager::sameRequest(row.method, row.request, calls.back().json, &difference))
                << difference;
        }
    }
}

TEST_F(AuthHiddenPasswordTest, ASignInPasswordIsTypedOnce) {
    fake::FakeManager manager;
    ASSERT_TRUE(manager.started());
    manager.script("AuthLoginWithPassword",
                   fake::Reply::ok(R"({"token":{"access_token":"acc-2","refresh_token":"ref-2"}})"));
    TerminalSession session({"auth", "login", "-u", "kovaadmin", "--password-stdin"}, home(),
                            manager.address());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("Password: ")) << session.screen();
    session.type("Secr3t#pw1\n");
    ASSERT_TRUE(session.waitFor("\nSuccessfully logged in as kovaadmin\n")) << session.screen();
    const int status = session.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(manager.calls().size(), 1u);
}

TEST_F(AuthHiddenPasswordTest, StdinSecretPromptGivesTheEchoBackOnCtrlC) {
    fake::FakeManager manager;
    ASSERT_TRUE(manager.started());
    TerminalSession session({"auth", "login", "-u", "kovaadmin", "--password-stdin"}, home(),
                            manager.address());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("Password: ")) << session.screen();
    EXPECT_FALSE(session.echoes());
    session.type("\x03");
    const int status = session.waitExit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(session.echoes());
    EXPECT_TRUE(manager.calls().empty());
}

}  // namespace
}  // namespace e2e
