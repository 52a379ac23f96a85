// Rules shared by `network create` and `network update`: the local checks of
// names, address ranges and search domains, the lookups that make sure a
// network group or an encryption algorithm exists, and the SM4 refusal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/app.h"
#include "util/error.h"

namespace kova {

// 2 to 16 characters of Han script, ASCII letters and digits and ! @ $ _ . -
util::Status checkNetworkName(std::string_view name);

// Every item of the comma list must look like a CIDR range (hold a "/");
// label names the flag in the message: "serving network" or "routed network".
util::Status checkRanges(std::string_view list, std::string_view label);

// Every item of the comma list must be a host name of two or more labels.
util::Status checkDomains(std::string_view list);

// Asks the Manager for its network groups and fails, listing them, unless
// one has exactly this ID.
util::Status checkNetworkGroupExists(App& app, const std::string& groupId);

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
