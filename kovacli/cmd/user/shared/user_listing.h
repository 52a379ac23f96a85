// What the user listings share: the request fields they fill alike and the
// summary line above their tables.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "client/call.h"

namespace kova {

// The request fields both user listings fill the same way (fetchListing sets
// the page).
pb::User::ListRequest newUserListRequest(const std::string& filter, const std::string& status);

// "\nFiltered <Noun>: %d | Total <Noun>: %d | Active <Noun>: %d | Online <Noun>: %d\n\n";
// a reply without base_info counts as zero.
void printUserListSummary(std::ostream& out, std::string_view noun, const pb::User::List& reply);

}  // namespace kova
