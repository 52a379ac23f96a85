/*
 * Copies between stored records and the API messages that several handlers share: filter entries,
 * a network group with its member networks, and access-control rules in both directions.
 */
#include "service/shared/shared_messages.h"

namespace devmanager {

void addFilter(google::protobuf::RepeatedPtrField<pb::Filter>& filters, std::string_view id,
               std::string_view label) {
    auto* filter = filters.Add();
    filter->set_id(std::string(id));
    filter->set_label(std::string(label));
}

void fillNetworkGroup(const State& state, const NetworkGroup& group, pb::NetworkGroup::Info& info) {
    info.set_id(group.id);
    info.set_name(group.name);
    // Members are found by scanning every network in state order, so the list follows that order.
    for (const Network& n : state.networks) {
        if (n.groupId != group.id) continue;
        auto* member = info.add_networks();
        member->set_id(n.id);
        member->set_name(n.name);
    }
}

AccessRule toRule(const pb::AccessControl::Info& info) {
    AccessRule rule;
    // An empty name falls back to "default" and an empty limit type to "unlimited"; other values
    // are taken as given.
    rule.name = info.name().empty() ? "default" : info.name();
    rule.enabled = info.enabled();
    const auto& time = info.time_rule();
    // Weekdays are copied only when all seven are present; any other count leaves the rule's own
    // default.
    if (time.weekdays_size() == 7) rule.weekdays.assign(time.weekdays().begin(), time.weekdays().end());
    rule.startTime = time.start_time();
    rule.endTime = time.end_time();
    const auto& traffic = info.traffic_rule();
    rule.limitType = traffic.limit_type().empty() ? "unlimited" : traffic.limit_type();
    rule.periodLength = traffic.period_length();
    rule.periodUnit = traffic.period_unit();
    rule.deadlineAt = traffic.deadline_at();
    rule.trafficLimitBytes = traffic.traffic_limit_bytes();
    return rule;
}

void fillRule(const AccessRule& rule, pb::AccessControl::Info& info) {
    info.set_name(rule.name);
    info.set_enabled(rule.enabled);
    auto* time = info.mutable_time_rule();
    // Days are appended, so the time rule of info should hold no weekdays beforehand, or they
    // repeat.
    for (bool day : rule.weekdays) time->add_weekdays(day);
    time->set_start_time(rule.startTime);
    time->set_end_time(rule.endTime);
    auto* traffic = info.mutable_traffic_rule();
    traffic->set_limit_type(rule.limitType);
    traffic->set_period_length(rule.periodLength);
    traffic->set_period_unit(rule.periodUnit);
    traffic->set_deadline_at(rule.deadlineAt);
    traffic->set_traffic_limit_bytes(rule.trafficLimitBytes);
}

}  // namespace devmanager
