/*
 * Runs a program as a child process with its standard streams on pipes. runProgram builds argv and
 * a small environment before forking; the child moves the pipes onto descriptors 0-2, applies the
 * output and directory options and execs. The parent feeds stdin and drains stdout and stderr in
 * one poll loop until both close or the hang deadline passes, then reaps the child.
 */
#include "run_cli.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace e2e {
namespace {

// -1 marks the stream finished for the poll loop and keeps it from being closed twice.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Opens path for writing as descriptor fd (in the child, before exec).
bool redirect(const std::string& path, int fd) {
    // No O_CREAT: the file must already exist.
    const int opened = ::open(path.c_str(), O_WRONLY);
    if (opened < 0 || ::dup2(opened, fd) < 0) return false;
    ::close(opened);
    return true;
}

// Only PATH and TZ come from this process; every other variable, HOME too, comes from options.env,
// where nullopt removes one.
std::vector<std::string> buildEnv(const RunOptions& options) {
    std::map<std::string, std::string> env;
    if (const char* path = std::getenv("PATH")) env["PATH"] = path;
    if (const char* tz = std::getenv("TZ")) env["TZ"] = tz;
    for (const auto& [k, v] : options.env) {
        if (v) {
            env[k] = *v;
        } else {
            env.erase(k);
        }
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

}  // namespace

const std::string& kovacliPath() {
    // KOVA_E2E_KOVACLI runs the cases against another build of the program,
    // such as the sanitizer build's (scripts/test.sh).
    static const std::string path = [] {
        // Resolved once; an empty KOVA_E2E_KOVACLI counts as unset.
        const char* other = std::getenv("KOVA_E2E_KOVACLI");
        return std::string(other != nullptr && *other != '\0' ? other : KOVACLI_PATH);
    }();
    return path;
}

RunResult runProgram(const std::string& path, const std::vector<std::string>& args,
                     const RunOptions& options) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the pipe ends from surviving the child's exec; the dup2 copies onto 0, 1 and
    // 2 don't carry the flag.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> envStrings = buildEnv(options);
    // argv and envp are built before fork, so the child allocates nothing before execve.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // As from a shell, whatever this process ignores (SIGPIPE, below).
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (options.stdoutClosed) ::close(1);
        // 126 marks a failed redirect or chdir, 127 a failed execve.
        if (!options.stdoutFile.empty() && !redirect(options.stdoutFile, 1)) ::_exit(126);
        if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) ::_exit(126);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    // Feed stdin and drain both outputs together so no pipe fills up.
    ::signal(SIGPIPE, SIG_IGN);
    RunResult result;
    std::string_view pending = options.stdinText;
    int inFd = in[1], outFd = out[0], errFd = err[0];
    // Empty input: stdin closes at once, so the child reads end of file straight away.
    if (pending.empty()) closeFd(inFd);
    // One deadline for the whole run, not for each poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.hangSeconds);
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // No time left counts as a timeout: the child is killed, so the waitpid below returns, and
        // exitCode becomes -1.
        const int ready = left.count() > 0 ? ::poll(fds, n, static_cast<int>(left.count())) : 0;
        if (ready == 0) {
            result.hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == inFd) {
                // Partial writes advance pending; stdin closes when all is written or the write
                // fails, such as EPIPE once the child has gone, since SIGPIPE is ignored.
                ssize_t w = ::write(inFd, pending.data(), pending.size());
                if (w > 0) pending.remove_prefix(static_cast<size_t>(w));
                if (w < 0 || pending.empty()) closeFd(inFd);
                continue;
            }
            char buf[65536];
            ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            // 0 is end of file: the child closed that stream or exited.
            if (r <= 0) {
                closeFd(fds[i].fd == outFd ? outFd : errFd);
                continue;
            }
            (fds[i].fd == outFd ? result.out : result.err).append(buf, static_cast<size_t>(r));
        }
    }
    closeFd(inFd);
    closeFd(outFd);
    closeFd(errFd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace e2e
