/*
 * Implements the list commands' paging: the flags' pre-run checks, the page count and range
 * refusals, the page line, and the bookkeeping of a walk over every page. addPageFlags chains
 * applyAllFlag before checkPageFlags, so --all's larger page size is in place before the sizes are
 * checked. PageWalk::turn counts each page's items, uses ReceivedItems to spot a page with nothing
 * new, and decides whether page() is fetched next.
 */
#include "cmdutil/paging.h"

#include <fmt/ostream.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/fd_ostream.h"

namespace kova {

void addPageFlags(cli::Command& cmd, PageFlags& flags, const PageFlagUsage& usage) {
    cmd.flags().uint64Var(&flags.page, "page", "", 1, std::string(usage.page));
    cmd.flags().uint64Var(&flags.pageSize, "page-size", "", 50, std::string(usage.pageSize));
    cmd.flags().boolVar(&flags.all, "all", "", false, std::string(usage.all));
    // The step captures flags by reference, so the PageFlags must outlive the command's run.
    cmd.addPreRun([&flags](cli::Command& self, const cli::Args&) {
        if (util::Status refused = applyAllFlag(flags, self.flags()); !refused.ok()) return refused;
        return checkPageFlags(flags);
    });
}

util::Status applyAllFlag(PageFlags& flags, const cli::FlagSet& given) {
    if (!flags.all) return {};
    if (given.changed("page")) return util::Error("--all and --page cannot be used together");
    // An explicit --page-size beside --all is kept; only the default 50 gives way to kAllPageSize.
    if (!given.changed("page-size")) flags.pageSize = kAllPageSize;
    return {};
}

util::Status checkPageFlags(const PageFlags& flags) {
    if (flags.page < 1) return util::errorf("page number must be >= 1, got {}", flags.page);
    if (flags.pageSize < 1) return util::errorf("page size must be >= 1, got {}", flags.pageSize);
    return {};
}

uint64_t pageCount(uint64_t total, uint64_t pageSize) {
    // pageSize 0 is refused before any call; guard anyway rather than trap.
    if (total == 0 || pageSize == 0) return 0;
    // Not (total + pageSize - 1) / pageSize: that sum can overflow.
    return total / pageSize + (total % pageSize != 0 ? 1 : 0);
}

util::Result<uint64_t> checkPageRange(const PageFlags& flags, uint64_t total, const PageWords& words) {
    if (!words.noneFound.empty() && flags.page >= 2 && total == 0) {
        return util::errorf("page number {} is out of range. No {} found", flags.page, words.noneFound);
    }
    const uint64_t pages = pageCount(total, flags.pageSize);
    // With total 7 and page size 3, pages is 2 + 1 = 3, so page 4 is refused; a total of 0 gives 0
    // pages and is never refused here.
    if (pages > 0 && flags.page > pages) {
        return util::errorf("page number {} is out of range. Total pages: {} ({}: {}, Page size: {})",
                            flags.page, pages, words.totalLabel, total, flags.pageSize);
    }
    return pages;
}

void printPageLine(std::ostream& out, uint64_t page, uint64_t pages, uint64_t pageSize) {
    fmt::print(out, "\nPage {} of {} (Page Size: {})\n", page, pages, pageSize);
}

util::Error tooManyToWalk(std::string_view counted) {
    return util::errorf("{}, too many to fetch with --all (at most {}); use --page", counted, kMaxWalkItems);
}

bool ReceivedItems::add(const google::protobuf::MessageLite& item) {
    // Items are known only by this hash, so two items whose hashes are equal count as one.
    item.SerializeToString(&bytes_);
    return addHash(std::hash<std::string_view>{}(bytes_));
}

bool ReceivedItems::addHash(uint64_t hash) {
    // Hashes 0 and 1 therefore count as the same item.
    if (hash == 0) hash = 1;  // 0 marks a free slot
    // Grows before the insert that would pass half full: the first add makes 1024 slots, and each
    // rehash doubles, keeping the size a power of two for the mask. count_ is reset because the
    // kept hashes are added again.
    if (2 * (count_ + 1) > slots_.size()) {
        std::vector<uint64_t> old(std::max<size_t>(1024, 2 * slots_.size()));
        old.swap(slots_);
        count_ = 0;
        for (uint64_t kept : old) {
            if (kept != 0) addHash(kept);
        }
    }
    // Linear probing; the table is a power of two in size.
    const size_t mask = slots_.size() - 1;
    // The probe always ends, since the table is never more than half full.
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == hash) return false;
        if (slots_[slot] == 0) {
            slots_[slot] = hash;
            ++count_;
            return true;
        }
    }
}

bool showWalkProgress(bool streamed) {
    // With output streamed to a terminal, the line would break into it and is left off.
    return util::isTerminal(STDERR_FILENO) && !(streamed && util::isTerminal(STDOUT_FILENO));
}

util::Status pageWritten(std::ostream& out) {
    if (const int error = util::flushError(out); error != 0) return util::outputError(error);
    return {};
}

PageWalk::PageWalk(uint64_t total, uint64_t pageSize, std::ostream& progressOut, bool progressOn)
    : total_(total), pageSize_(pageSize), progress_(progressOut, progressOn) {}

PageTurn PageWalk::turn(uint64_t pageItems, bool fresh) {
    // A non-empty page of only known items is not counted; an empty page falls through and ends
    // the walk as short.
    if (pageItems > 0 && !fresh) return PageTurn::repeat;
    collected_ += pageItems;
    if (pageItems < pageSize_) return PageTurn::last;
    // With total 0 and page size 500, 20000 full pages reach kMaxWalkItems, and the walk stops
    // with overran_ set.
    if (collected_ >= (total_ != 0 ? total_ : kMaxWalkItems)) {
        overran_ = total_ == 0;
        return PageTurn::last;
    }
    // page_ moves on only when another page is wanted, so page() names the next one to fetch.
    ++page_;
    progress_.show(total_ != 0 ? fmt::format("fetched {} of {}", collected_, total_)
                               : fmt::format("fetched {}", collected_));
    return PageTurn::more;
}

}  // namespace kova
