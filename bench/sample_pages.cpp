/*
 * Builds Manager replies for the benchmarks in which every field of a network or audit row is
 * computed from the row's absolute index alone. A row is therefore the same whichever page or page
 * size fetches it, and every run sees the same bytes. networkListPage and auditLogListPage clamp
 * one window of indices to the total. auditExport appends text lines until a byte count is
 * reached. networkTableText flattens a whole network list into the tab-separated text a column
 * writer takes.
 */
#include "sample_pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace bench {
namespace {

// Rows cycle through these by index modulo the array's size, so neighbouring rows differ.
const char* const kAlgorithms[] = {"aes-256-gcm", "chacha20-poly1305", "aes-128-gcm"};
const char* const kOperations[] = {"login", "logout", "network create", "user delete", "password reset"};
const char* const kRiskLevels[] = {"low", "medium", "high"};

// Every seventh name is in Han characters: the writer counts characters, not bytes.
std::string networkName(std::size_t i) {
    // Multiples of 7 are tested first, so 21 gets the Han name although it is also a multiple of
    // 3; 3 gives branch-office-net-3 and 1 gives lab-net-1.
    if (i % 7 == 0) return fmt::format("办公网络-{}", i);
    return fmt::format("{}-net-{}", i % 3 == 0 ? "branch-office" : "lab", i);
}

}  // namespace

// The whole list as page 1, with a page size equal to the row count.
pb::Network::List networkPage(std::size_t rows) { return networkListPage(rows, 1, rows); }

pb::Network::List networkListPage(std::size_t total, std::size_t page, std::size_t pageSize) {
    pb::Network::List reply;
    reply.set_total(total);
    reply.set_page(page);
    reply.set_page_size(pageSize);
    // Both ends clamp to total. With total 40,000 and size 500, page 80 covers indices 39,500 to
    // 39,999, while page 81 starts and ends at 40,000 and so has no rows, though total and paging
    // are still set.
    const std::size_t first = std::min(total, (page - 1) * pageSize);
    const std::size_t end = std::min(total, first + pageSize);
    for (std::size_t i = first; i < end; ++i) {
        auto* network = reply.add_networks();
        network->set_id(fmt::format("n{:06}", i));
        network->set_name(networkName(i));
        network->add_routed_networks(fmt::format("10.{}.{}.0/24", i / 256 % 256, i % 256));
        // Every fourth row has no group, which networkTableText prints as N/A.
        if (i % 4 != 0) network->set_network_group_name(fmt::format("group-{}", i % 13));
        network->set_avail_service_num(static_cast<uint32_t>(i % 5));
        network->set_total_service_num(5);
        network->set_encryption_algo(kAlgorithms[i % 3]);
        network->set_obfuscation(i % 2 == 0);
        if (i % 3 == 0) network->add_name_servers("10.0.0.53");
    }
    return reply;
}

pb::Audit::Log::List auditLogListPage(std::size_t total, std::size_t page, std::size_t pageSize) {
    pb::Audit::Log::List reply;
    reply.set_total(total);
    reply.set_page(page);
    reply.set_page_size(pageSize);
    const std::size_t first = std::min(total, (page - 1) * pageSize);
    const std::size_t end = std::min(total, first + pageSize);
    for (std::size_t i = first; i < end; ++i) {
        auto* entry = reply.add_logs();
        entry->set_id(fmt::format("a{:06}", i));
        entry->set_username(fmt::format("user{}", i % 500));
        entry->set_operation(kOperations[i % 5]);
        entry->set_object(fmt::format("net-{}", i % 97));
        entry->set_device(fmt::format("laptop-{}", i % 211));
        entry->add_user_types("user");
        entry->add_event_types("network");
        entry->add_risk_levels(kRiskLevels[i % 3]);
        entry->set_operation_result(i % 9 == 0 ? "failed" : "success");
        entry->set_overview(fmt::format("{} by user{}", kOperations[i % 5], i % 500));
        entry->set_detail(fmt::format("request {} from 10.8.{}.{}", i, i / 256 % 256, i % 256));
        entry->set_log_time(
            fmt::format("2025-10-{:02}T{:02}:{:02}:{:02}Z", 1 + i % 28, i % 24, i % 60, i % 59));
        entry->set_virtual_ip(fmt::format("100.64.{}.{}", i / 256 % 256, i % 256));
    }
    return reply;
}

pb::Audit::Log::ExportResult auditExport(std::size_t bytes) {
    pb::Audit::Log::ExportResult exported;
    exported.set_mime_type("text/plain");
    std::string& content = *exported.mutable_content();
    // The loop stops only once the size has reached bytes, so the last line goes past it; the 128
    // extra bytes hold that overrun without a reallocation.
    content.reserve(bytes + 128);
    for (std::size_t i = 0; content.size() < bytes; ++i) {
        fmt::format_to(std::back_inserter(content), "2025-10-{:02} {:02}:{:02}:{:02} user{} {} {}\n",
                       1 + i % 28, i % 24, i % 60, i % 59, i % 500, kOperations[i % 5], kRiskLevels[i % 3]);
    }
    return exported;
}

std::string networkTableText(std::size_t rows) {
    const pb::Network::List page = networkPage(rows);
    std::string text =
        "ID\tNAME\tROUTED NETWORKS\tGROUP\tSERVICE NODES\tENCRYPTION\tOBFUSCATION\tDNS SERVERS\n";
    // Only the first name server is shown, and an empty group or server list prints as N/A.
    for (const auto& n : page.networks()) {
        text += fmt::format(
            "{}\t{}\t{}\t{}\t{}/{}\t{}\t{}\t{}\n", n.id(), n.name(), fmt::join(n.routed_networks(), ","),
            n.network_group_name().empty() ? "N/A" : n.network_group_name(), n.avail_service_num(),
            n.total_service_num(), n.encryption_algo(), n.obfuscation() ? "Yes" : "No",
            n.name_servers().empty() ? "N/A" : n.name_servers(0));
    }
    return text;
}

}  // namespace bench
