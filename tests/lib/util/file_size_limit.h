// Runs a function with files limited to a few bytes: writes past the limit
// fail (EFBIG) even for root, who ignores permission bits.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace testutil {

template <typename F>
auto withFileSizeLimit(rlim_t limit, F f) {
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    tiny.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    auto result = f();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return result;
}

}  // namespace testutil
