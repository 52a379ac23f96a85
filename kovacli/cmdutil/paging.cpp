#include "cmdutil/paging.h"

#include <fmt/ostream.h>

#include <string>

namespace kova {

void addPageFlags(cli::Command& cmd, PageFlags& flags, const PageFlagUsage& usage) {
    cmd.flags().uint64Var(&flags.page, "page", "", 1, std::string(usage.page));
    cmd.flags().uint64Var(&flags.pageSize, "page-size", "", 50, std::string(usage.pageSize));
    cmd.addPreRun([&flags](cli::Command&, const cli::Args&) { return checkPageFlags(flags); });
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

}  // namespace kova
