// Ending a command that runs until it is stopped (a follow of new entries):
// SIGINT, SIGTERM and SIGHUP end it quietly with status 0. Between calls
// the command sleeps through sleepUnlessStopped, which wakes at once on a
// signal or when the reader of its output goes away; a signal during a call
// (which may wait long on a stalled peer) ends the process at once, as
// nothing is half-written then.
#pragma once

#include <chrono>

namespace util {

class StopSignals {
public:
    // Installs the handlers; the destructor restores the previous ones
    // unless a stop signal came.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether a stop signal has come.
    bool stopped() const;

    enum class Wake { pauseOver, stopped, readerGone };
    // Sleeps for pause, until a stop signal, or until nothing reads output
    // any more (the other end of a pipe or socket closed; -1: no output to
    // watch), which a write there would only find with the next entry.
    Wake sleepUnlessStopped(std::chrono::milliseconds pause, int output = -1);

    // Runs call; a stop signal meanwhile exits the process with status 0.
    template <typename Call>
    auto exitOnSignalDuring(Call&& call) {
        struct Guard {
            Guard() { setExitOnSignal(true); }
            ~Guard() { setExitOnSignal(false); }
        } guard;
        return call();
    }

private:
    static void setExitOnSignal(bool exit);
};

}  // namespace util
