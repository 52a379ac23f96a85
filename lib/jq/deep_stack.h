// For this library's own files: a thread where libjq's recursion has room.
// libjq frees a value and looks for one in another (contains) by
// recursion, 32 to 81 bytes of stack for each level of nesting, and a
// filter nests a value as deep as it likes (`reduce range(1e6) as $i
// (null; [.])`), far past the 8 MB of a main thread.
// The thread's stack is reserved as large as the machine's memory and
// swap, not used: every level takes more heap than stack (48 bytes at
// least), so memory runs out before the stack does. Where a limit on
// address space or strict overcommit grants less, the stack takes half of
// what it grants, and there too the heap's share runs out first.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "util/error.h"

namespace jq {

class DeepStack {
public:
    // Fails when no thread could be started.
    static util::Result<std::unique_ptr<DeepStack>> start();
    // Ends the thread, after the work given to it.
    ~DeepStack();
    DeepStack(const DeepStack&) = delete;
    DeepStack& operator=(const DeepStack&) = delete;

    // Runs work on the thread and waits for it.
    void run(const std::function<void()>& work);

private:
    DeepStack() = default;
    static void* serve(void* self);

    std::optional<pthread_t> thread_;  // none when it could not be started
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* work_ = nullptr;  // given and not yet done
    bool ending_ = false;
};

}  // namespace jq
