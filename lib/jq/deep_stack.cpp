#include "jq/deep_stack.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cstring>

namespace jq {
namespace {

constexpr size_t kLeastStack = size_t{64} << 20;

size_t memorySize() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return kLeastStack;
    return (static_cast<size_t>(info.totalram) + info.totalswap) * info.mem_unit;
}

// Whether size bytes of stack could be had now, as pthread_create asks for
// them: writable, private, counted against the limits.
bool grantable(size_t size) {
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    ::munmap(block, size);
    return true;
}

// All of memory; where a limit on address space or strict overcommit grants
// less, half of what it grants, leaving the rest to the heap and the other
// threads' stacks.
size_t stackSize() {
    size_t size = std::max(memorySize(), kLeastStack);
    if (grantable(size)) return size;
    while (size > kLeastStack && !grantable(size)) size /= 2;
    return size / 2;
}

// Signals sent to the process reach the program's other threads, as before
// there was this one; those about the thread's own doing (a write to a
// closed pipe or past the file size limit, a fault) still reach it.
sigset_t processSignals() {
    sigset_t signals;
    ::sigfillset(&signals);
    for (const int own : {SIGPIPE, SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        ::sigdelset(&signals, own);
    }
    return signals;
}

}  // namespace

util::Result<std::unique_ptr<DeepStack>> DeepStack::start() {
    std::unique_ptr<DeepStack> stack(new DeepStack);
    const sigset_t blocked = processSignals();
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, stackSize());
    pthread_t thread;
    const int failed = ::pthread_create(&thread, &attributes, serve, stack.get());
    ::pthread_attr_destroy(&attributes);
    if (failed == 0) stack->thread_ = thread;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (failed != 0) return util::errorf("cannot start a thread: {}", std::strerror(failed));
    return stack;
}

DeepStack::~DeepStack() {
    if (!thread_) return;
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    ::pthread_join(*thread_, nullptr);
}

void DeepStack::run(const std::function<void()>& work) {
    std::unique_lock lock(mutex_);
    work_ = &work;
    changed_.notify_all();
    changed_.wait(lock, [this] { return work_ == nullptr; });
}

void* DeepStack::serve(void* self) {
    auto& stack = *static_cast<DeepStack*>(self);
    std::unique_lock lock(stack.mutex_);
    for (;;) {
        stack.changed_.wait(lock, [&] { return stack.work_ != nullptr || stack.ending_; });
        if (stack.work_ == nullptr) return nullptr;
        lock.unlock();
        (*stack.work_)();
        lock.lock();
        stack.work_ = nullptr;
        stack.changed_.notify_all();
    }
}

}  // namespace jq
