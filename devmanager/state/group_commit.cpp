/*
 * Batches state saves: callers that change the state under its lock join one shared pending Save,
 * then wait for it outside the lock. A waiter either sleeps while another save is written or
 * becomes the writer itself. writePending detaches the pending save and copies the state under the
 * state lock, writes outside every lock, then marks the save done and wakes all waiters.
 */
#include "state/group_commit.h"

#include <utility>

namespace devmanager {

GroupCommit::GroupCommit(Store& store, std::mutex& stateLock, StateWriter write)
    : store_(store), stateLock_(stateLock), write_(std::move(write)) {}

GroupCommit::Ticket GroupCommit::join() {
    // An empty path means no file, so wait returns an empty status at once.
    if (store_.path.empty()) return nullptr;
    if (!pending_) pending_ = std::make_shared<Save>();
    return pending_;
}

util::Status GroupCommit::wait(const Ticket& ticket) {
    if (!ticket) return {};
    std::unique_lock lock(mu_);
    // Re-checked after each write, because the save just written may be a different one from this
    // caller's ticket.
    while (!ticket->done) {
        if (writing_) {
            written_.wait(lock);
            continue;
        }
        // No save is being written, so the one ticket joined is still
        // pending: this caller writes it.
        writing_ = true;
        lock.unlock();
        writePending();
        lock.lock();
    }
    return ticket->outcome;
}

void GroupCommit::writePending() {
    Ticket save;
    State copy;
    std::string path;
    {
        std::lock_guard state(stateLock_);
        // Resetting pending_ makes later changes join a new save, which cannot start before this
        // one is written.
        save = std::exchange(pending_, nullptr);
        copy = store_.state;
        path = store_.path;
    }
    util::Status outcome = write_(path, copy);
    std::lock_guard lock(mu_);
    save->outcome = std::move(outcome);
    save->done = true;
    writing_ = false;
    written_.notify_all();
}

}  // namespace devmanager
