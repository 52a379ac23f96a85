// Saves of the state to its file, grouped: one save holds every change made
// while the save before it was being written. A change is made under the
// state's lock and joins the next save; its caller then waits for that save
// without the lock, so other calls change the state meanwhile and their
// callers wait for the same save. The state is copied under the lock and
// written outside it, so a large state no longer holds every call up. Saves
// are written one at a time, in the order of the changes, as the temporary
// file of util::replaceFile needs too.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "state/store.h"
#include "util/error.h"

namespace devmanager {

// Writes a copy of the state to path; tests pass one that holds a save back.
using StateWriter = std::function<util::Status(const std::string& path, const State& state)>;

class GroupCommit {
public:
    // stateLock guards store; write writes what a save holds.
    GroupCommit(Store& store, std::mutex& stateLock, StateWriter write);

    // A save that changes join until it starts: done once written, with the
    // outcome every change it holds is answered with.
    struct Save {
        bool done = false;
        util::Status outcome;
    };
    using Ticket = std::shared_ptr<Save>;

    // Under the state lock, after a change: the save that will hold it, or
    // none when the state lives in memory only.
    Ticket join();
    // Without the state lock: returns when the save of ticket is done, with
    // its outcome. The caller writes a pending save itself when no save is
    // being written, so saves need no thread of their own and none is left
    // pending once every call has returned.
    util::Status wait(const Ticket& ticket);

private:
    // Starts the pending save (the state as it is now) and writes it.
    void writePending();

    Store& store_;
    std::mutex& stateLock_;
    const StateWriter write_;
    Ticket pending_;  // the save changes join now; guarded by stateLock_
    std::mutex mu_;   // guards writing_ and every Save
    std::condition_variable written_;
    bool writing_ = false;
};

}  // namespace devmanager
