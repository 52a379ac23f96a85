// The paging scheme shared by the list commands: --page, --page-size and
// --all, their local check, the page count, the out-of-range refusals, the
// walk over every page and the closing page line.
//
//   addPageFlags(*cmd, flags->paging);  // before the command's own pre-run check, if any
//   ...
//   const Listing listing{&ManagerClient::NetworkList, "failed to get network list",
//                         {.totalLabel = "Total networks"}, &pb::Network::List::mutable_networks};
//   if (flags.json) return printJsonListing(app, flags.paging, request, listing);
//   auto page = fetchListing(app, flags.paging, request, listing);
//   if (!page.ok()) return page.error();
//   ...print the table of page->reply...
//   printPageLine(app.out, *page);
#pragma once

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "client/call.h"
#include "cmdutil/json/output.h"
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

// The most items a walk over every page fetches.
inline constexpr uint64_t kMaxWalkItems = 10'000'000;

// The refusal of a walk past kMaxWalkItems; counted says what the Manager
// reports ("the Manager reports 12000000 entries").
util::Error tooManyToWalk(std::string_view counted);

// What a page means to its walk.
enum class PageTurn {
    more,    // keep its items and fetch the next page
    last,    // keep its items; the walk is over
    repeat,  // it brings no item the walk had not received: drop it; the walk is over
};

// The items a walk has received, each known by a 64-bit hash of its
// serialized bytes: a slot of 8 bytes in a table kept at most half full,
// whatever the size of the items.
class ReceivedItems {
public:
    // True when no item of these bytes was received before.
    bool add(const google::protobuf::MessageLite& item);

private:
    bool addHash(uint64_t hash);

    std::vector<uint64_t> slots_;  // 0: free
    size_t count_ = 0;
    std::string bytes_;  // reused for each item
};

// The stop rule and progress line of a walk over every page of a listing,
// after page 1, whose reply gave total. The walk ends on a page that comes
// back short (fewer than pageSize items, or none), on a page of only items
// received before (a Manager that ignores the page number, or sends the same
// items again), and when the items reach that total, or kMaxWalkItems when
// the total is 0 (which a Manager may send beside full pages). So it never
// passes the page count of a non-zero total, never asks for a page twice,
// and neither a listing that changes meanwhile nor a Manager that keeps
// sending pages can keep it going. While more pages are fetched, the
// progress line shows the count so far; it is erased when the PageWalk
// goes, however the walk ended.
class PageWalk {
public:
    PageWalk(uint64_t total, uint64_t pageSize, std::ostream& progressOut, bool progressOn);

    // Takes the items of the page just fetched (page 1 first): whether to
    // keep them and whether page() is to be fetched next.
    template <typename Items>
    PageTurn take(const Items& items) {
        bool fresh = false;
        for (const auto& item : items) fresh |= received_.add(item);
        return turn(static_cast<uint64_t>(items.size()), fresh);
    }
    // Counts a page of pageItems items as if each were new; true when the
    // next page is to be fetched.
    bool next(uint64_t pageItems) { return turn(pageItems, true) == PageTurn::more; }
    uint64_t page() const { return page_; }
    // Whether the walk stopped at kMaxWalkItems under a total of 0 with
    // more pages to come.
    bool overran() const { return overran_; }

private:
    PageTurn turn(uint64_t pageItems, bool fresh);

    uint64_t total_;
    uint64_t pageSize_;
    uint64_t page_ = 1;
    uint64_t collected_ = 0;
    bool overran_ = false;
    ReceivedItems received_;
    util::ProgressLine progress_;
};

// The repeated field of a reply's items, named by its mutable accessor:
// &pb::Network::List::mutable_networks.
template <typename Resp, typename Items>
using ItemsField = Items* (Resp::*)();

// Every page of a listing, pageSize items at a time from page 1, each
// passed on as it arrives: first(reply, more) receives page 1's reply (its
// items in its field items; more: later pages follow), then rest(items) the
// items of each later page that PageWalk keeps. Both return a util::Status.
// callPage(request) fetches one page as a util::Result<Resp>. The first
// error of any of them ends the walk, as does a first total above
// kMaxWalkItems, refused before anything is passed on. The progress line
// goes to progressOut when progressOn.
template <typename Req, typename Resp, typename Items, typename CallPage, typename First, typename Rest>
util::Status walkAllPages(Req request, uint64_t pageSize, CallPage callPage, ItemsField<Resp, Items> items,
                          First first, Rest rest, std::ostream& progressOut, bool progressOn) {
    request.set_page(1);
    request.set_page_size(pageSize);
    auto reply = callPage(std::as_const(request));
    if (!reply.ok()) return reply.error();
    const uint64_t total = reply->total();
    if (total > kMaxWalkItems) return tooManyToWalk(fmt::format("the Manager reports {} entries", total));
    PageWalk walk(total, pageSize, progressOut, progressOn);
    PageTurn turn = walk.take(*std::invoke(items, *reply));
    if (util::Status passed = first(*reply, turn == PageTurn::more); !passed.ok()) return passed;
    while (turn == PageTurn::more) {
        request.set_page(walk.page());
        auto next = callPage(std::as_const(request));
        if (!next.ok()) return next.error();
        Items& pageItems = *std::invoke(items, *next);
        turn = walk.take(pageItems);
        if (turn == PageTurn::repeat) break;
        if (util::Status passed = rest(pageItems); !passed.ok()) return passed;
    }
    if (walk.overran()) {
        return tooManyToWalk(
            fmt::format("the Manager reports 0 entries but sent {} and more", kMaxWalkItems));
    }
    return {};
}

// Every page of a listing as one reply: page 1's reply (its total, page and
// page_size as sent) with the items of every page walkAllPages keeps in its
// field items.
template <typename Req, typename Resp, typename Items, typename CallPage>
util::Result<Resp> fetchAllPages(Req request, uint64_t pageSize, CallPage callPage,
                                 ItemsField<Resp, Items> items, std::ostream& progressOut, bool progressOn) {
    Resp merged;
    const auto keepFirst = [&merged](Resp& first, bool) {
        merged = std::move(first);
        return util::Status();
    };
    const auto append = [&merged, items](Items& more) {
        Items& all = *std::invoke(items, merged);
        for (auto& item : more) all.Add(std::move(item));
        return util::Status();
    };
    util::Status walked = walkAllPages(std::move(request), pageSize, callPage, items, keepFirst, append,
                                       progressOut, progressOn);
    if (!walked.ok()) return walked.error();
    return merged;
}

// The field of Resp that items names: the one an item added through it
// shows in.
template <typename Resp, typename Items>
const google::protobuf::FieldDescriptor& itemsFieldOf(ItemsField<Resp, Items> items) {
    Resp probe;
    std::invoke(items, probe)->Add();
    std::vector<const google::protobuf::FieldDescriptor*> set;
    probe.GetReflection()->ListFields(probe, &set);
    return *set.front();
}

// Whether a walk shows its progress line on standard error: when that is a
// terminal, unless output streamed as the pages arrive goes to a terminal
// too, where the line would break into it.
bool showWalkProgress(bool streamed);

// The end of each page a walk writes as it arrives: the output flushed, so
// that a failed write (a full disk, a reader gone) ends the walk with its
// error instead of fetching on.
util::Status pageWritten(std::ostream& out);

// Every page of a listing as the JSON document printJson writes of the
// reply fetchAllPages returns, written as the pages arrive. After a failed
// page what was written stays, a document cut short, beside the error.
template <typename Req, typename Resp, typename Items, typename CallPage>
util::Status printAllPagesJson(App& app, Req request, uint64_t pageSize, CallPage callPage,
                               ItemsField<Resp, Items> items) {
    JsonListWriter json(app.out, itemsFieldOf(items));
    const auto begin = [&app, &json](Resp& first, bool) {
        if (util::Status begun = json.begin(first); !begun.ok()) return begun;
        return pageWritten(app.out);
    };
    const auto add = [&app, &json](Items& more) {
        for (const auto& item : more) {
            if (util::Status added = json.add(item); !added.ok()) return added;
        }
        return pageWritten(app.out);
    };
    util::Status walked = walkAllPages(std::move(request), pageSize, callPage, items, begin, add, std::cerr,
                                       showWalkProgress(true));
    if (walked.ok()) json.end();
    return walked;
}

// The page the flags name, or with --all every page (progress on standard
// error when it is a terminal), through callPage as for fetchAllPages.
template <typename Req, typename Resp, typename Items, typename CallPage>
util::Result<Resp> fetchPages(const PageFlags& flags, Req request, CallPage callPage,
                              ItemsField<Resp, Items> items) {
    if (flags.all) {
        return fetchAllPages(std::move(request), flags.pageSize, callPage, items, std::cerr,
                             showWalkProgress(false));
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

// What a list command asks the Manager for: the method, the words of its
// failure and of its out-of-range refusals, and the reply's field of items.
template <typename Req, typename Resp, typename Items>
struct Listing {
    Method<Req, Resp> method;
    std::string_view failure;
    PageWords words;
    ItemsField<Resp, Items> items;
};

// Spelled out for compilers without deduction of aggregates' arguments
// (clang before 17, which builds the fuzzers).
template <typename Req, typename Resp, typename Items>
Listing(Method<Req, Resp>, std::string_view, PageWords, ItemsField<Resp, Items>) -> Listing<Req, Resp, Items>;

// callPage of a listing: one page on accessToken.
template <typename Req, typename Resp, typename Items>
auto pageCaller(App& app, const std::string& accessToken, const Listing<Req, Resp, Items>& listing) {
    return [&app, &accessToken, &listing](const Req& pageRequest) {
        return callWithToken(app, accessToken, listing.method, pageRequest, listing.failure);
    };
}

// The listing the flags ask for (fetchPages) on the stored access token,
// then the refusal of a page past the end (checkPageRange on the reply's
// total; page 1, the only one --all starts from, always passes).
template <typename Req, typename Resp, typename Items>
util::Result<Page<Resp>> fetchListing(App& app, const PageFlags& flags, Req request,
                                      const Listing<Req, Resp, Items>& listing) {
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    auto reply =
        fetchPages(flags, std::move(request), pageCaller(app, tokens->accessToken, listing), listing.items);
    if (!reply.ok()) return reply.error();
    auto pages = checkPageRange(flags, reply->total(), listing.words);
    if (!pages.ok()) return pages.error();
    return Page<Resp>{std::move(*reply), *pages, flags.all};
}

// The listing the flags ask for as JSON: the page fetchListing fetches as
// printJson prints it, or with --all every page as printAllPagesJson
// writes them.
template <typename Req, typename Resp, typename Items>
util::Status printJsonListing(App& app, const PageFlags& flags, Req request,
                              const Listing<Req, Resp, Items>& listing) {
    if (!flags.all) {
        auto page = fetchListing(app, flags, std::move(request), listing);
        if (!page.ok()) return page.error();
        return printJson(app, page->reply);
    }
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    return printAllPagesJson(app, std::move(request), flags.pageSize,
                             pageCaller(app, tokens->accessToken, listing), listing.items);
}

// The page line of a fetched page, with the page and size the Manager sent;
// nothing after a whole listing.
template <typename Resp>
void printPageLine(std::ostream& out, const Page<Resp>& page) {
    if (!page.whole) printPageLine(out, page.reply.page(), page.pages, page.reply.page_size());
}

}  // namespace kova
