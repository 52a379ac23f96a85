#include "util/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>

namespace util {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> gStopped{false};
std::atomic<bool> gExitOnSignal{false};
// Written by the handler, so a sleeping poll() wakes without a race
// between checking the flag and starting to sleep.
int gWakePipe[2] = {-1, -1};
struct sigaction gPrevious[3];

void onStopSignal(int) {
    if (gExitOnSignal.load()) ::_exit(0);
    gStopped.store(true);
    const int savedErrno = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(gWakePipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals() {
    if (::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) gWakePipe[0] = gWakePipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &action, &gPrevious[i]);
}

StopSignals::~StopSignals() {
    // Once stopped, the handlers (and their pipe) stay: a second signal of
    // the same stop, from a supervisor that signals the process and then its
    // group, must not kill the process on its way out.
    if (stopped()) return;
    for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &gPrevious[i], nullptr);
    for (int& fd : gWakePipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

bool StopSignals::stopped() const { return gStopped.load(); }

StopSignals::Wake StopSignals::sleepUnlessStopped(std::chrono::milliseconds pause, int output) {
    const auto deadline = std::chrono::steady_clock::now() + pause;
    while (!stopped()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Wake::pauseOver;
        // Without the pipe (it could not be made) and an output, poll() just
        // sleeps. The output is asked for no event: POLLERR (a pipe without
        // readers) and POLLHUP (a socket or terminal hung up) come anyway,
        // and a file or device never wakes it.
        pollfd watched[2];
        nfds_t count = 0;
        if (gWakePipe[0] >= 0) watched[count++] = {.fd = gWakePipe[0], .events = POLLIN, .revents = 0};
        pollfd* outputWatch = output >= 0 ? &watched[count++] : nullptr;
        if (outputWatch) *outputWatch = {.fd = output, .events = 0, .revents = 0};
        ::poll(watched, count, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
        if (outputWatch && (outputWatch->revents & (POLLERR | POLLHUP))) return Wake::readerGone;
        // Not a descriptor after all: nothing to watch.
        if (outputWatch && (outputWatch->revents & POLLNVAL)) output = -1;
    }
    return Wake::stopped;
}

void StopSignals::setExitOnSignal(bool exit) { gExitOnSignal.store(exit); }

}  // namespace util
