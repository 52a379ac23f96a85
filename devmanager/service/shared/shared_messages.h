// Parts of replies, and copies between stored records and their messages,
// that several areas share.
#pragma once

#include <string_view>

#include "manager/web-manager/api.pb.h"
#include "state/state.h"

namespace devmanager {

namespace pb = manager::v25::web_manager;

void addFilter(google::protobuf::RepeatedPtrField<pb::Filter>& filters, std::string_view id,
               std::string_view label);
void fillNetworkGroup(const State& state, const NetworkGroup& group, pb::NetworkGroup::Info& info);

// Copies between the stored access-control rule and its message.
AccessRule toRule(const pb::AccessControl::Info& info);
void fillRule(const AccessRule& rule, pb::AccessControl::Info& info);

}  // namespace devmanager
