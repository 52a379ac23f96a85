// The rules of a network's values, one home for every command that sends
// them (network create and update, the state file): names, address ranges,
// search domains, the algorithm names the Manager offers and the SM4
// refusal. Each rule takes a value; the commands' comma lists are split here
// too, so that every item meets the same check and message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace kova {

// 2 to 16 characters of Han script, ASCII letters and digits and ! @ $ _ . -
util::Status checkNetworkName(std::string_view name);

// A range must look like a CIDR range (hold a "/"); label names it in the
// message: "serving network" or "routed network".
util::Status checkRange(std::string_view range, std::string_view label);

// checkRange on every item of the comma list.
util::Status checkRanges(std::string_view list, std::string_view label);

// A search domain must be a host name of two or more labels.
util::Status checkDomain(std::string_view domain);

// checkDomain on every item of the comma list.
util::Status checkDomains(std::string_view list);

// The algorithm of names that value names, ignoring case the way Unicode
// simple case folding does ("sm4" and "SM4" are one algorithm), in the
// Manager's own spelling; nullptr when none.
const std::string* findOfferedAlgorithm(std::string_view value, const std::vector<std::string>& names);

// The refusal of an algorithm the Manager does not offer, listing names.
util::Error unknownAlgorithmError(std::string_view value, const std::vector<std::string>& names);

// SM4 cannot carry obfuscated traffic: refuses the mix, taking algorithm for
// SM4 as findOfferedAlgorithm would ("sm4" too).
util::Status checkObfuscationSupported(std::string_view algorithm, bool obfuscation);

}  // namespace kova
