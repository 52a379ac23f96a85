// The paging of every list reply: total counts all matching records, page
// and page_size echo the request, and only the records of that page are
// added. Page 0 reads as 1 and page size 0 as 50.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace devmanager {

inline constexpr uint64_t kDefaultPageSize = 50;

template <typename Reply, typename Item, typename Add>
void fillPage(Reply& reply, uint64_t page, uint64_t pageSize, const std::vector<Item>& items, Add add) {
    if (page == 0) page = 1;
    if (pageSize == 0) pageSize = kDefaultPageSize;
    const uint64_t total = items.size();
    reply.set_total(total);
    reply.set_page(page);
    reply.set_page_size(pageSize);
    // Compared by page count, as (page - 1) * pageSize may not fit.
    const uint64_t pages = total / pageSize + (total % pageSize != 0 ? 1 : 0);
    if (page - 1 >= pages) return;
    const uint64_t begin = (page - 1) * pageSize;
    const uint64_t end = begin + std::min(pageSize, total - begin);
    for (uint64_t i = begin; i < end; ++i) add(items[i]);
}

}  // namespace devmanager
