// The paging scheme shared by the list commands: --page and --page-size,
// their local check, the page count, the out-of-range refusals and the
// closing page line.
//
//   addPageFlags(*cmd, flags->paging);  // before the command's own pre-run check, if any
//   ...
//   auto page = fetchPage(app, flags.paging, request, &ManagerClient::NetworkList,
//                         "failed to get network list", {.totalLabel = "Total networks"});
//   if (!page.ok()) return page.error();
//   ...print the table of page->reply...
//   printPageLine(app.out, *page);
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "cli/command.h"
#include "client/call.h"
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

// Declares --page (default 1) and --page-size (default 50) bound to flags,
// and adds their check (checkPageFlags) as a pre-run step: call it before
// adding the command's own, which then runs after it.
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

// One page of a listing as the Manager sent it, with the page count.
template <typename Resp>
struct Page {
    Resp reply;
    uint64_t pages = 0;
};

// Asks for the page the flags name (the request's page and page_size are
// set from them) on the stored access token, then refuses a page past the
// end (checkPageRange on the reply's total).
template <typename Req, typename Resp>
util::Result<Page<Resp>> fetchPage(App& app, const PageFlags& flags, Req request, Method<Req, Resp> method,
                                   std::string_view failure, const PageWords& words) {
    request.set_page(flags.page);
    request.set_page_size(flags.pageSize);
    auto reply = callAuthorized(app, method, request, failure);
    if (!reply.ok()) return reply.error();
    auto pages = checkPageRange(flags, reply->total(), words);
    if (!pages.ok()) return pages.error();
    return Page<Resp>{std::move(*reply), *pages};
}

// The page line of a fetched page, with the page and size the Manager sent.
template <typename Resp>
void printPageLine(std::ostream& out, const Page<Resp>& page) {
    printPageLine(out, page.reply.page(), page.pages, page.reply.page_size());
}

}  // namespace kova
