// The paging scheme shared by the list commands: --page, --page-size and
// --all, their local check, the page count, the out-of-range refusals, the
// walk over every page and the closing page line.
//
//   addPageFlags(*cmd, flags->paging);  // before the command's own pre-run check, if any
//   ...
//   auto page = fetchListing(app, flags.paging, request, &ManagerClient::NetworkList,
//                            "failed to get network list", {.totalLabel = "Total networks"},
//                            &pb::Network::List::mutable_networks);
//   if (!page.ok()) return page.error();
//   ...print the table of page->reply...
//   printPageLine(app.out, *page);
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <ostream>
#include <string_view>
#include <utility>

#include "cli/command.h"
#include "client/call.h"
#include "util/error.h"
#include "util/terminal.h"

namespace kova {

struct PageFlags {
    uint64_t page = 1;
    uint64_t pageSize = 50;
    bool all = false;  // --all: every page, pageSize items at a time
};

// The page size of --all without --page-size: few calls, modest replies.
inline constexpr uint64_t kAllPageSize = 500;

// Help texts of the flags; the audit log words them its own way.
struct PageFlagUsage {
    std::string_view page = "Page number";
    std::string_view pageSize = "Items per page";
    std::string_view all =
        "Fetch every page and print them as one list (pages of --page-size, default 500; as JSON, page 1's "
        "reply holding every item)";
};

// Declares --page (default 1), --page-size (default 50) and --all bound to
// flags, and adds their checks (applyAllFlag, then checkPageFlags) as a
// pre-run step: call it before adding the command's own, which then runs
// after it.
void addPageFlags(cli::Command& cmd, PageFlags& flags, const PageFlagUsage& usage = {});

// Pre-run step of --all: refuses --page beside it and, when --page-size was
// not given, sets the page size to kAllPageSize. given: the command's flags.
util::Status applyAllFlag(PageFlags& flags, const cli::FlagSet& given);

// Pre-run check: both numbers must be at least 1, the page tested first.
util::Status checkPageFlags(const PageFlags& flags);

// total / pageSize rounded up; 0 when total (or pageSize) is 0.
uint64_t pageCount(uint64_t total, uint64_t pageSize);

// The words of a command's out-of-range messages.
struct PageWords {
    // "users" in "... No users found", the refusal of page 2 or later when
    // nothing matched at all; empty for commands without that refusal.
    std::string_view noneFound;
    // "Total networks" in "... (Total networks: 3, Page size: 2)".
    std::string_view totalLabel;
};

// After the call: the page count for total, or the refusal of a page past
// the end (and, with words.noneFound, of page 2+ of an empty result).
util::Result<uint64_t> checkPageRange(const PageFlags& flags, uint64_t total, const PageWords& words);

// "\nPage 2 of 7 (Page Size: 50)\n", closing every listing.
void printPageLine(std::ostream& out, uint64_t page, uint64_t pages, uint64_t pageSize);

// The stop rule and progress line of fetchAllPages, after page 1 of a
// listing whose first reply gave total. The walk ends when the items reach
// that total or a page comes back short (fewer than pageSize items, or
// none), and never passes the page count of that total, so a listing that
// changes meanwhile can neither make it loop nor ask for a page twice.
// While more pages are fetched, the progress line shows the count so far;
// it is erased when the PageWalk goes, however the walk ended.
class PageWalk {
public:
    PageWalk(uint64_t total, uint64_t pageSize, std::ostream& progressOut, bool progressOn);

    // Counts a page of items; true when the next page is to be fetched.
    bool next(uint64_t pageItems);
    uint64_t page() const { return page_; }

private:
    uint64_t total_;
    uint64_t pageSize_;
    uint64_t lastPage_;
    uint64_t page_ = 1;
    uint64_t collected_ = 0;
    util::ProgressLine progress_;
};

// The repeated field of a reply's items, named by its mutable accessor:
// &pb::Network::List::mutable_networks.
template <typename Resp, typename Items>
using ItemsField = Items* (Resp::*)();

// Every page of a listing, pageSize items at a time from page 1, as one
// reply: page 1's reply (its total, page and page_size as sent) with the
// items of every page in its field items. callPage(request) fetches one
// page as a util::Result<Resp>; its first error ends the walk. PageWalk
// says when to stop; its progress line goes to progressOut when progressOn.
template <typename Req, typename Resp, typename Items, typename CallPage>
util::Result<Resp> fetchAllPages(Req request, uint64_t pageSize, CallPage callPage,
                                 ItemsField<Resp, Items> items, std::ostream& progressOut, bool progressOn) {
    request.set_page(1);
    request.set_page_size(pageSize);
    auto first = callPage(std::as_const(request));
    if (!first.ok()) return first;
    auto& merged = *std::invoke(items, *first);
    PageWalk walk(first->total(), pageSize, progressOut, progressOn);
    for (uint64_t pageItems = merged.size(); walk.next(pageItems);) {
        request.set_page(walk.page());
        auto reply = callPage(std::as_const(request));
        if (!reply.ok()) return reply.error();
        auto& more = *std::invoke(items, *reply);
        pageItems = more.size();
        for (auto& item : more) merged.Add(std::move(item));
    }
    return first;
}

// The page the flags name, or with --all every page (progress on standard
// error when it is a terminal), through callPage as for fetchAllPages.
template <typename Req, typename Resp, typename Items, typename CallPage>
util::Result<Resp> fetchPages(const PageFlags& flags, Req request, CallPage callPage,
                              ItemsField<Resp, Items> items) {
    if (flags.all) {
        return fetchAllPages(std::move(request), flags.pageSize, callPage, items, std::cerr,
                             util::isTerminal(STDERR_FILENO));
    }
    request.set_page(flags.page);
    request.set_page_size(flags.pageSize);
    return callPage(std::as_const(request));
}

// A listing as fetched, with the page count.
template <typename Resp>
struct Page {
    Resp reply;
    uint64_t pages = 0;
    bool whole = false;  // every page (--all): no page line
};

// The listing the flags ask for (fetchPages) on the stored access token,
// then the refusal of a page past the end (checkPageRange on the reply's
// total; page 1, the only one --all starts from, always passes).
template <typename Req, typename Resp, typename Items>
util::Result<Page<Resp>> fetchListing(App& app, const PageFlags& flags, Req request, Method<Req, Resp> method,
                                      std::string_view failure, const PageWords& words,
                                      ItemsField<Resp, Items> items) {
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    const auto callPage = [&](const Req& pageRequest) {
        return callWithToken(app, tokens->accessToken, method, pageRequest, failure);
    };
    auto reply = fetchPages(flags, std::move(request), callPage, items);
    if (!reply.ok()) return reply.error();
    auto pages = checkPageRange(flags, reply->total(), words);
    if (!pages.ok()) return pages.error();
    return Page<Resp>{std::move(*reply), *pages, flags.all};
}

// The page line of a fetched page, with the page and size the Manager sent;
// nothing after a whole listing.
template <typename Resp>
void printPageLine(std::ostream& out, const Page<Resp>& page) {
    if (!page.whole) printPageLine(out, page.reply.page(), page.pages, page.reply.page_size());
}

}  // namespace kova
