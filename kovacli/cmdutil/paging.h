// The paging scheme shared by the list commands: --page and --page-size,
// their local check, the page count, the out-of-range refusals and the
// closing page line.
//
//   addPageFlags(*cmd, flags->paging);
//   cmd->preRun = [flags](auto&, auto&) { return checkPageFlags(flags->paging); };
//   ...call the Manager...
//   auto pages = checkPageRange(flags.paging, reply.total(), {"networks", "Total networks"});
//   if (!pages.ok()) return pages.error();
//   ...print the table...
//   printPageLine(app.out, reply.page(), *pages, reply.page_size());
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "cli/command.h"
#include "util/error.h"

namespace kova {

struct PageFlags {
    uint64_t page = 1;
    uint64_t pageSize = 50;
};

// Help texts of the two flags; the audit log words them its own way.
struct PageFlagUsage {
    std::string_view page = "Page number";
    std::string_view pageSize = "Items per page";
};

// Declares --page (default 1) and --page-size (default 50) bound to flags.
void addPageFlags(cli::Command& cmd, PageFlags& flags, const PageFlagUsage& usage = {});

// Pre-run check: both numbers must be at least 1, the page tested first.
util::Status checkPageFlags(const PageFlags& flags);

// total / pageSize rounded up; 0 when total (or pageSize) is 0.
uint64_t pageCount(uint64_t total, uint64_t pageSize);

// The words of a command's out-of-range messages.
struct PageWords {
    // "users" in "... No users found", the refusal of page 2 or later when
    // nothing matched at all; empty for commands without that refusal.
    std::string_view noneFound;
    // "Total networks" in "... (Total networks: %d, Page size: %d)".
    std::string_view totalLabel;
};

// After the call: the page count for total, or the refusal of a page past
// the end (and, with words.noneFound, of page 2+ of an empty result).
util::Result<uint64_t> checkPageRange(const PageFlags& flags, uint64_t total, const PageWords& words);

// "\nPage %d of %d (Page Size: %d)\n", closing every listing.
void printPageLine(std::ostream& out, uint64_t page, uint64_t pages, uint64_t pageSize);

}  // namespace kova
