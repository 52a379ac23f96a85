// Manager replies of any size for the benchmarks. The rows look like real
// ones (widths vary, some names are Han) and are the same on every run.
#pragma once

#include <cstddef>
#include <string>

#include "manager/web-manager/message.pb.h"

namespace bench {

namespace pb = manager::v25::web_manager;

pb::Network::List networkPage(std::size_t rows);
// Page page (from 1) of pageSize rows of a list of total networks: the rows
// networkPage(total) has at those places, total and paging as the Manager
// sends them.
pb::Network::List networkListPage(std::size_t total, std::size_t page, std::size_t pageSize);
// Page page (from 1) of pageSize entries of an audit log of total entries,
// as networkListPage pages its networks.
pb::Audit::Log::List auditLogListPage(std::size_t total, std::size_t page, std::size_t pageSize);
// An audit export of at least bytes bytes: one text line per entry.
pb::Audit::Log::ExportResult auditExport(std::size_t bytes);

// The rows of networkPage(rows) as a column writer receives them: a header
// line, then one line per row with the cells separated by tabs.
std::string networkTableText(std::size_t rows);

}  // namespace bench
