// The kova-devmanager program: options, start-up output, the log of issued
// codes, clean stop on SIGTERM, and a restart with --state that keeps
// everything.
#include <fcntl.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "manager/web-manager/api.grpc.pb.h"

// The test's own environment, copied into the child's environment below.
extern char** environ;

namespace {

using dmtest::tempDir;

namespace pb = manager::v25::web_manager;
using Stub = pb::KovaManager::Stub;

// This variable is dropped from the inherited environment, so only a test's explicit env can set
// the administrator password.
constexpr char kPasswordEnv[] = "KOVA_DEV_ADMIN_PASSWORD";

// A kova-devmanager child process whose standard output and error are read
// line by line; with errorsTo, its standard error goes to that file instead.
class Program {
public:
    // Standard output always goes to a pipe that the test reads. Standard error goes to the same
    // pipe, or to errorsTo when it is given.
    Program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
            const std::string& errorsTo = "") {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        const int errors =
            errorsTo.empty() ? fds[1] : open(errorsTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errors < 0) throw std::runtime_error("cannot open " + errorsTo);
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) {
            // rfind(prefix, 0) == 0 is a starts-with test; it drops only entries named exactly
            // KOVA_DEV_ADMIN_PASSWORD.
            if (std::string(*e).rfind(std::string(kPasswordEnv) + "=", 0) != 0) envStrings.emplace_back(*e);
        }
        // Variables given here are appended after the inherited ones; a name that is already
        // present appears twice.
        for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
        // DEVMANAGER_PATH serves as both the program to exec and argv[0].
        std::vector<std::string> argStrings{DEVMANAGER_PATH};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        // Builds argv and envp before fork, so the child only calls dup2, close and execve. The
        // pointers point into argStrings and envStrings, which must outlive the exec.
        auto pointers = [](std::vector<std::string>& strings) {
            std::vector<char*> out;
            for (auto& s : strings) out.push_back(s.data());
            out.push_back(nullptr);
            return out;
        };
        auto argv = pointers(argStrings);
        auto envp = pointers(envStrings);
        pid_ = fork();
        // In the child, both output streams are redirected before exec, and the original
        // descriptors are closed so only 1 and 2 remain.
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            dup2(errors, STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            if (errors != fds[1]) close(errors);
            execve(argv[0], argv.data(), envp.data());
            // Reached only if execve fails. _exit skips atexit handlers and the copied gtest
            // state, and 127 is the usual code for a program that cannot be run.
            _exit(127);
        }
        // The parent closes its write ends; otherwise read would never see end of file after the
        // child exits.
        if (errors != fds[1]) close(errors);
        close(fds[1]);
        out_ = fds[0];
    }
    ~Program() {
        // A child still running at destruction is killed and reaped, so a failed test leaves no
        // stray server behind.
        if (pid_ > 0) stop(SIGKILL);
        close(out_);
    }

    // The next line of output without its line break; nothing once the
    // output has ended. Output that stalls for 30 s fails the test and ends
    // the child, so that a hung server cannot hang the test.
    std::optional<std::string> readLine() {
        for (;;) {
            // Returns complete lines from buffer_ first, and reads from the pipe only when no
            // newline is buffered. Each returned line is also added to output_ for failure
            // messages.
            const auto newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                output_ += line + "\n";
                return line;
            }
            // After end of file, any text left without a trailing newline is returned once as a
            // last line.
            if (ended_) {
                if (buffer_.empty()) return std::nullopt;
                output_ += buffer_;
                return std::exchange(buffer_, "");
            }
            pollfd pfd{out_, POLLIN, 0};
            // Waits up to 30000 ms. A timeout or poll error counts as the end, so the loop then
            // drains what is buffered and stops.
            if (poll(&pfd, 1, 30000) <= 0) {
                ADD_FAILURE() << "no output for 30 s after:\n" << output_;
                kill(pid_, SIGKILL);
                ended_ = true;
                continue;
            }
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            // A return of 0 means end of file; a read error is treated the same way.
            if (n <= 0) {
                ended_ = true;
                continue;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Reads up to the line that starts with prefix; returns its remainder.
    std::string readUntil(const std::string& prefix) {
        // Lines read while searching are used up, so later reads continue after the matching line.
        while (auto line = readLine()) {
            if (line->rfind(prefix, 0) == 0) return line->substr(prefix.size());
        }
        ADD_FAILURE() << "no line starting with '" << prefix << "' in:\n" << output_;
        return "";
    }

    // Everything up to the end of output, then the exit status.
    int finish() {
        // Reads until end of file before waitpid, so a child blocked on a full pipe can still
        // finish.
        while (readLine()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // Follows the shell convention: the exit code, or 128 plus the signal number, so SIGKILL
        // (9) gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    int stop(int signal) {
        kill(pid_, signal);
        return finish();
    }

    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    std::string buffer_;
    std::string output_;
};

// A started server and a client of it.
struct Running {
    std::unique_ptr<Program> program;
    std::unique_ptr<Stub> stub;
    std::string address;
    // Empty unless the server printed a generated password during start-up.
    std::string generatedPassword;
};

Running startServer(std::vector<std::string> args, const std::map<std::string, std::string>& env = {},
                    const std::string& errorsTo = "") {
    // The server always listens on localhost with a port the system picks; the real address is
    // read from its output.
    args.insert(args.begin(), {"--listen", "localhost:0"});
    Running r;
    r.program = std::make_unique<Program>(args, env, errorsTo);
    r.address = r.program->readUntil("listening on ");
    // Reads the start-up lines up to the one beginning "stop with", so the server is ready when
    // the stub is made, and keeps the generated password if one appears.
    while (auto line = r.program->readLine()) {
        const std::string marker = "generated password (shown once): ";
        if (line->rfind(marker, 0) == 0) r.generatedPassword = line->substr(marker.size());
        if (line->rfind("stop with", 0) == 0) break;
    }
    r.stub = pb::KovaManager::NewStub(grpc::CreateChannel(r.address, grpc::InsecureChannelCredentials()));
    return r;
}

// Stops the server with signal once the client has let go of its
// connection; returns the exit status.
int stop(Running& server, int signal = SIGTERM) {
    // The stub is released before the signal is sent, which drops the client's hold on the
    // connection.
    server.stub.reset();
    return server.program->stop(signal);
}

std::unique_ptr<grpc::ClientContext> context(const std::string& token = "") {
    auto ctx = std::make_unique<grpc::ClientContext>();
    if (!token.empty()) ctx->AddMetadata("authorization", token);
    // The same 30 s deadline as the fixture: a guard against a hung server only.
    ctx->set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
    return ctx;
}

grpc::Status signIn(Stub& stub, const std::string& user, const std::string& password,
                    pb::Auth::Tokens* tokens) {
    pb::Auth::LoginWithPassword req;
    req.set_username(user);
    req.set_password(password);
    pb::Auth::LoginResult reply;
    // The temporary context lives until the end of the full expression, which covers the whole
    // blocking call.
    const grpc::Status status = stub.AuthLoginWithPassword(context().get(), req, &reply);
    // Tokens are copied even when sign-in fails; they are then whatever the reply holds.
    if (tokens) *tokens = reply.token();
    return status;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The code of the last line "<time> verification code <code> for <address>
// (<purpose>)" in log; empty when there is none.
std::string loggedCode(const std::string& log, const std::string& address) {
    // For "t verification code 482913 for a@b (reset)", the code starts after the marker and ends
    // at the next space. It counts only when " for a@b (" follows, and a later matching line
    // replaces an earlier one.
    const std::string marker = " verification code ";
    const std::string tail = " for " + address + " (";
    std::istringstream lines(log);
    std::string line, code;
    while (std::getline(lines, line)) {
        const auto at = line.find(marker);
        if (at == std::string::npos) continue;
        const auto start = at + marker.size();
        const auto end = line.find(' ', start);
        if (end != std::string::npos && line.compare(end, tail.size(), tail) == 0) {
            code = line.substr(start, end - start);
        }
    }
    return code;
}

TEST(ProgramTest, HelpSaysItIsADevelopmentServer) {
    Program help({"--help"});
    EXPECT_EQ(help.finish(), 0);
    EXPECT_NE(help.output().find("development Manager"), std::string::npos);
    EXPECT_NE(help.output().find("NOT for production"), std::string::npos);
    // Every documented option must be named in the help text.
    for (const char* option : {"--listen", "--state", "--admin-username", "--admin-password", "--token-ttl",
                               "--call-delay", "--generate"}) {
        EXPECT_NE(help.output().find(option), std::string::npos) << option;
    }
}

TEST(ProgramTest, RefusesBadOptionsBeforeListening) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--listen", "0.0.0.0:7926"}, "loopback addresses only"},
        {{"--listen=192.168.1.2:7926"}, "loopback addresses only"},
        {{"--listen", "localhost"}, "--listen needs host:port"},
        {{"--token-ttl", "0"}, "--token-ttl must be"},
        {{"--token-ttl", "soon"}, "--token-ttl needs a whole number"},
        {{"--call-delay", "soon"}, "--call-delay needs a duration such as 20ms or 1s, got 'soon'"},
        {{"--call-delay=2m"}, "--call-delay must be at most 1m, got '2m'"},
        {{"--admin-password", "weak"}, "regexp pattern"},
        {{"--admin-username", "a b"}, "--admin-username"},
        {{"--verbose"}, "unknown option '--verbose'"},
        {{"--state"}, "--state needs a value"},
        {{"--generate", "users=ten"}, "--generate users needs a whole number, got 'ten'"},
    };
    // Each bad option must end the program with status 1 and its message, before any "listening"
    // line is printed.
    for (const Case& c : cases) {
        Program program(c.args);
        EXPECT_EQ(program.finish(), 1) << c.message;
        EXPECT_NE(program.output().find(c.message), std::string::npos) << program.output();
        EXPECT_EQ(program.output().find("listening"), std::string::npos);
    }
}

TEST(ProgramTest, GeneratedPasswordIsPrintedOnceAndSignsIn) {
    Running server = startServer({});
    ASSERT_FALSE(server.generatedPassword.empty()) << server.program->output();
    EXPECT_TRUE(signIn(*server.stub, "kovaadmin", server.generatedPassword, nullptr).ok());
    EXPECT_EQ(stop(server), 0);
}

TEST(ProgramTest, AdminSettingsComeFromOptionOrEnvironment) {
    // With no password option, the password comes from the environment and none is generated.
    Running fromEnv = startServer({"--admin-username", "chief"}, {{kPasswordEnv, "Env!pass1"}});
    EXPECT_TRUE(fromEnv.generatedPassword.empty());
    EXPECT_TRUE(signIn(*fromEnv.stub, "chief", "Env!pass1", nullptr).ok());
    EXPECT_EQ(stop(fromEnv, SIGINT), 0);

    // When both are given, the option wins over the environment.
    Running fromOption = startServer({"--admin-password", "Opt!pass1"}, {{kPasswordEnv, "Env!pass1"}});
    EXPECT_TRUE(signIn(*fromOption.stub, "kovaadmin", "Opt!pass1", nullptr).ok());
    EXPECT_FALSE(signIn(*fromOption.stub, "kovaadmin", "Env!pass1", nullptr).ok());
    EXPECT_EQ(stop(fromOption), 0);
}

TEST(ProgramTest, RestartWithStateKeepsEverything) {
    const std::string state = tempDir() + "/state.json";
    std::string networkId, keptToken, loggedOutToken;
    {
        Running first = startServer({"--state", state, "--admin-password", "Adm1n!pass"});
        pb::Auth::Tokens kept, loggedOut;
        ASSERT_TRUE(signIn(*first.stub, "kovaadmin", "Adm1n!pass", &kept).ok());
        // Two separate sessions: one is kept, and the other is signed out so its revocation can be
        // checked after the restart.
        ASSERT_TRUE(signIn(*first.stub, "kovaadmin", "Adm1n!pass", &loggedOut).ok());
        keptToken = kept.access_token();
        loggedOutToken = loggedOut.access_token();

        pb::Network::CreateRequest network;
        network.set_network_name("persisted");
        network.add_routed_networks("10.70.0.0/16");
        network.set_encryption_algo("chacha20-poly1305");
        pb::Network::Id id;
        ASSERT_TRUE(first.stub->NetworkCreate(context(keptToken).get(), network, &id).ok());
        networkId = id.id();
        pb::User::CreateRequest user;
        user.set_username("keeper");
        user.set_password("Ke3per!pass");
        pb::Empty empty;
        ASSERT_TRUE(first.stub->UserCreate(context(keptToken).get(), user, &empty).ok());
        ASSERT_TRUE(first.stub->AuthLogout(context(loggedOutToken).get(), pb::Empty(), &empty).ok());
        pb::User::ResetPassword reset;
        reset.set_username("kovaadmin");
        reset.set_new_password("Chang3d!pass");
        ASSERT_TRUE(first.stub->UserResetPassword(context(keptToken).get(), reset, &empty).ok());
        EXPECT_EQ(stop(first), 0);
    }
    struct stat st {};
    ASSERT_EQ(stat(state.c_str(), &st), 0);
    // The state file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string saved = readAll(state);
    EXPECT_EQ(saved.find(keptToken), std::string::npos) << "tokens are kept hashed only";
    EXPECT_EQ(saved.find("Chang3d!pass"), std::string::npos) << "passwords are kept hashed only";

    // The password option applies to a new state only.
    Running second = startServer({"--state", state, "--admin-password", "Other!pass1"});
    // The stored password from the first run, after its reset, applies; the new option does not.
    EXPECT_FALSE(signIn(*second.stub, "kovaadmin", "Other!pass1", nullptr).ok());
    EXPECT_TRUE(signIn(*second.stub, "kovaadmin", "Chang3d!pass", nullptr).ok());
    EXPECT_TRUE(signIn(*second.stub, "keeper", "Ke3per!pass", nullptr).ok());

    pb::User::AdminInfo info;
    // The session kept from the first run is still valid, while the signed-out one reports that it
    // is revoked.
    EXPECT_TRUE(second.stub->AdminUserInfo(context(keptToken).get(), pb::Empty(), &info).ok());
    const grpc::Status revoked =
        second.stub->AdminUserInfo(context(loggedOutToken).get(), pb::Empty(), &info);
    EXPECT_NE(revoked.error_message().find("access token revoked"), std::string::npos)
        << revoked.error_message();

    pb::Network::List networks;
    ASSERT_TRUE(
        second.stub->NetworkList(context(keptToken).get(), pb::Network::ListRequest(), &networks).ok());
    // Two seeded networks plus "persisted", which lists last.
    ASSERT_EQ(networks.total(), 3u);
    EXPECT_EQ(networks.networks(2).id(), networkId);
    EXPECT_EQ(networks.networks(2).name(), "persisted");

    pb::Audit::Log::ListRequest byOperation;
    // Filters the audit log by the administrator's name; each of the first run's actions must be
    // among its operations.
    byOperation.set_username("kovaadmin");
    pb::Audit::Log::List logs;
    ASSERT_TRUE(second.stub->AuditListLogs(context(keptToken).get(), byOperation, &logs).ok());
    std::vector<std::string> operations;
    for (const auto& entry : logs.logs()) operations.push_back(entry.operation());
    for (const char* op : {"create network", "create user", "reset password", "sign out"}) {
        EXPECT_NE(std::find(operations.begin(), operations.end(), op), operations.end()) << op;
    }
    EXPECT_EQ(stop(second), 0);
}

uint64_t regularUserCount(Stub& stub, const std::string& token) {
    pb::User::List users;
    const grpc::Status status = stub.RegularUserList(context(token).get(), pb::User::ListRequest(), &users);
    EXPECT_TRUE(status.ok()) << status.error_message();
    return users.total();
}

TEST(ProgramTest, AGeneratedSetupIsAddedToANewStateOnly) {
    const std::string state = tempDir() + "/state.json";
    Running first = startServer(
        {"--state", state, "--admin-password", "Adm1n!pass", "--generate", "users=30,networks=4"});
    EXPECT_NE(first.program->output().find("generated setup: 30 users, 0 user-groups, 4 networks, 0 "
                                           "network-groups; generated users sign in with Generated!pass1\n"),
              std::string::npos)
        << first.program->output();
    pb::Auth::Tokens admin;
    ASSERT_TRUE(signIn(*first.stub, "kovaadmin", "Adm1n!pass", &admin).ok());
    // The 4 seeded regular users stay, and the 30 generated ones are added to them.
    EXPECT_EQ(regularUserCount(*first.stub, admin.access_token()), 4u + 30u) << "the seeded users stay";
    // "no" is among the generated users, and it signs in with the printed shared password.
    EXPECT_TRUE(signIn(*first.stub, "no", "Generated!pass1", nullptr).ok());
    EXPECT_EQ(stop(first), 0);

    // The state file already exists, so --generate is ignored, and the administrator token from
    // the first run still works.
    Running second = startServer({"--state", state, "--generate", "users=5"});
    EXPECT_NE(second.program->output().find("--generate not applied: the state comes from the state file\n"),
              std::string::npos)
        << second.program->output();
    // The count is unchanged from the first run: 4 seeded plus 30 generated.
    EXPECT_EQ(regularUserCount(*second.stub, admin.access_token()), 34u);
    EXPECT_EQ(stop(second), 0);
}

// Nothing is sent, so the log on standard error is where a user finds the
// code that retrieve-pwd or a code sign-in asks for.
TEST(ProgramTest, IssuedCodesAreLoggedToStandardErrorAndAccepted) {
    const std::string errors = tempDir() + "/stderr.log";
    // Standard error goes to a file, so the logged codes can be read while the server runs.
    Running server = startServer({}, {}, errors);

    pb::Auth::Email email;
    email.set_email("auditor@example.com");
    pb::Auth::Code sent;
    ASSERT_TRUE(server.stub->AuthSendCodeToEmail(context().get(), email, &sent).ok());
    pb::Auth::RetrievePasswordRequest retrieve;
    retrieve.set_username("auditor@example.com");
    retrieve.set_new_password("Aud1t!pass");
    // The code is taken from the log, and must equal the one the send call returned.
    retrieve.set_email_code(loggedCode(readAll(errors), "auditor@example.com"));
    EXPECT_EQ(retrieve.email_code(), sent.code()) << readAll(errors);
    pb::Auth::RetrievePasswordResponse retrieved;
    const grpc::Status status = server.stub->AuthRetrievePassword(context().get(), retrieve, &retrieved);
    EXPECT_TRUE(status.ok()) << status.error_message();

    pb::Auth::Phone phone;
    phone.set_country_code("86");
    phone.set_number("13800000001");
    ASSERT_TRUE(server.stub->AuthSendCodeToPhone(context().get(), phone, &sent).ok());
    pb::Auth::LoginWithPhone login;
    *login.mutable_phone() = phone;
    // Phone codes are logged against "+<country code> <number>".
    login.set_phone_code(loggedCode(readAll(errors), "+86 13800000001"));
    EXPECT_EQ(login.phone_code(), sent.code()) << readAll(errors);
    pb::Auth::LoginResult signedIn;
    EXPECT_TRUE(server.stub->AuthLoginWithPhoneCode(context().get(), login, &signedIn).ok());

    EXPECT_EQ(stop(server), 0);
    // Codes appear only on standard error, and the new password never appears in the log.
    EXPECT_EQ(server.program->output().find("verification code"), std::string::npos) << "standard output";
    EXPECT_EQ(readAll(errors).find("Aud1t!pass"), std::string::npos);
}

TEST(ProgramTest, ASecondServerOnTheSamePortStopsWithAMessage) {
    Running first = startServer({});
    // Asks for the address the first server already holds; the second exits with status 1 and a
    // message.
    Program second({"--listen", first.address});
    EXPECT_EQ(second.finish(), 1);
    EXPECT_NE(second.output().find("cannot listen on localhost:"), std::string::npos) << second.output();
    EXPECT_EQ(stop(first), 0);
}

TEST(ProgramTest, AnUnreadableStateFileIsLeftAlone) {
    const std::string state = tempDir() + "/state.json";
    std::ofstream(state) << "{not json";
    Program program({"--listen", "localhost:0", "--state", state});
    EXPECT_EQ(program.finish(), 1);
    // A state file that cannot be parsed stops the program with status 1 and is not rewritten.
    EXPECT_NE(program.output().find("not a state file"), std::string::npos) << program.output();
    EXPECT_EQ(readAll(state), "{not json");
}

}  // namespace
