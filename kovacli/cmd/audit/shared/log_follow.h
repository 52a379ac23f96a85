// audit log --follow: the newest entries, then every new one as it arrives,
// until a signal ends the command.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "client/app.h"
#include "client/connection.h"
#include "util/error.h"

namespace kova {

struct FollowOptions {
    uint64_t pageSize = 50;
    std::chrono::milliseconds interval{2000};
    bool json = false;
    std::string cursorFile;  // where the follow saves its place (LogCursor); empty: nowhere
    // Called before each request to bring a span that runs until now up to
    // date; empty: the request stays as built.
    std::function<void(pb::Audit::Log::ListRequest&)> refresh;
};

// Prints the newest options.pageSize entries that request matches, oldest
// first, then polls every interval and prints each entry not printed
// before (an entry is its id, time and content together), oldest first. A
// Manager that is unavailable, restarting or too slow is waited for (said
// once on standard error when it goes and once when it is back); any other
// failure ends the command with its error, as does output that cannot be
// written or that nothing reads any more. SIGINT, SIGTERM and SIGHUP end it
// with success.
// With options.cursorFile, the latest entries printed are saved there after
// each entry; a follow that finds the file resumes after them: its first
// poll prints, instead of the newest page, every entry above them. Where
// the Manager no longer lists any of them, standard error says so once and
// the poll prints every entry listed.
util::Status followAuditLog(App& app, const std::string& accessToken, pb::Audit::Log::ListRequest request,
                            const FollowOptions& options);

}  // namespace kova
