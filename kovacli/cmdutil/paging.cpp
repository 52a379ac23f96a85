#include "cmdutil/paging.h"

#include <fmt/ostream.h>

#include <string>

namespace kova {

void addPageFlags(cli::Command& cmd, PageFlags& flags, const PageFlagUsage& usage) {
    cmd.flags().uint64Var(&flags.page, "page", "", 1, std::string(usage.page));
    cmd.flags().uint64Var(&flags.pageSize, "page-size", "", 50, std::string(usage.pageSize));
    cmd.flags().boolVar(&flags.all, "all", "", false, std::string(usage.all));
    cmd.addPreRun([&flags](cli::Command& self, const cli::Args&) {
        if (util::Status refused = applyAllFlag(flags, self.flags()); !refused.ok()) return refused;
        return checkPageFlags(flags);
    });
}

util::Status applyAllFlag(PageFlags& flags, const cli::FlagSet& given) {
    if (!flags.all) return {};
    if (given.changed("page")) return util::Error("--all and --page cannot be used together");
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
    if (pages > 0 && flags.page > pages) {
        return util::errorf("page number {} is out of range. Total pages: {} ({}: {}, Page size: {})",
                            flags.page, pages, words.totalLabel, total, flags.pageSize);
    }
    return pages;
}

void printPageLine(std::ostream& out, uint64_t page, uint64_t pages, uint64_t pageSize) {
    fmt::print(out, "\nPage {} of {} (Page Size: {})\n", page, pages, pageSize);
}

PageWalk::PageWalk(uint64_t total, uint64_t pageSize, std::ostream& progressOut, bool progressOn)
    : total_(total),
      pageSize_(pageSize),
      lastPage_(pageCount(total, pageSize)),
      progress_(progressOut, progressOn) {}

bool PageWalk::next(uint64_t pageItems) {
    collected_ += pageItems;
    // The page count is implied by the other two rules; it stays as a plain
    // cap on the calls.
    if (collected_ >= total_ || pageItems < pageSize_ || page_ >= lastPage_) return false;
    ++page_;
    progress_.show(fmt::format("fetched {} of {}", collected_, total_));
    return true;
}

}  // namespace kova
