/*
 * Builds the list request both user listings share and prints the summary line above their tables.
 */
#include "cmd/user/shared/user_listing.h"

#include <fmt/ostream.h>

namespace kova {

pb::User::ListRequest newUserListRequest(const std::string& filter, const std::string& status) {
    pb::User::ListRequest request;
    request.set_filter_name(filter);
    // An empty status adds no status filter at all rather than an empty one.
    if (!status.empty()) request.add_user_status(status);
    return request;
}

void printUserListSummary(std::ostream& out, std::string_view noun, const pb::User::List& reply) {
    const auto& base = reply.base_info();
    fmt::print(out, "\nFiltered {0}: {1} | Total {0}: {2} | Active {0}: {3} | Online {0}: {4}\n\n", noun,
               reply.total(), base.total_user(), base.activated_user(), base.online_user());
}

}  // namespace kova
