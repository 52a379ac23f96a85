// Validation of request values. Each check returns an OK status or the
// InvalidArgument failure that names the rule.
#pragma once

#include <grpcpp/support/status.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace devmanager::rules {

// 2-16 ASCII letters, digits and ! @ $ _ . -
grpc::Status checkUsername(std::string_view username);
// 8-128 characters from letters, digits and ! [ ] @ # * & $ . _ -, with at
// least one of each class. The refusal names the pattern, which clients
// look for.
grpc::Status checkPassword(std::string_view password);
// Names of networks, network groups and templates: 2-16 characters, each a Han
// character, an ASCII letter or digit, or one of ! @ $ _ . -; what names the
// kind of name in the message ("network name").
grpc::Status checkName(std::string_view what, std::string_view name);
// A user group name: 2-16 characters of any kind, as the client checks it.
grpc::Status checkUserGroupName(std::string_view name);
grpc::Status checkEmail(std::string_view email);
// An IPv4 or IPv6 address.
grpc::Status checkAddress(std::string_view what, std::string_view address);
// An address range "address/prefix" whose prefix fits the address family.
grpc::Status checkCidr(std::string_view cidr);
// A host name of two or more labels.
grpc::Status checkDomain(std::string_view domain);
// A device name: 1-32 characters, no control characters.
grpc::Status checkDeviceName(std::string_view name);

// Seconds after midnight of an H:MM:SS clock time (a fraction of a second is
// allowed and dropped), or nullopt.
std::optional<int> clockSeconds(std::string_view text);

// Every item, with surrounding spaces removed and empty items skipped, is
// "all" or one of words; what names the list in the message ("user type").
grpc::Status checkWords(std::span<const std::string> items, std::span<const std::string_view> words,
                        std::string_view what);
// The items of a filter list with surrounding spaces removed and empty ones
// dropped; empty when the list holds "all", which means no filter.
std::vector<std::string> filterWords(std::span<const std::string> items);

struct Country {
    std::string_view isoCode;
    std::string_view phoneCode;
    std::string_view nameCn;
    std::string_view nameEn;
};
std::span<const Country> phoneCountries();
// A country code without its leading "+" and a number of digits; the
// refusal names what is wrong.
grpc::Status checkPhone(std::string_view country, std::string_view number);
std::string_view stripPlus(std::string_view country);

// ASCII lower case, for e-mail addresses and case-insensitive matching.
std::string lower(std::string_view text);
// Whether needle occurs in haystack ignoring ASCII case; an empty needle
// matches everything.
bool containsFolded(std::string_view haystack, std::string_view needle);

// Whether a list filter of a request lets value through: an empty filter
// lets everything through.
template <typename List>
bool passesFilter(const List& filter, std::string_view value) {
    return filter.empty() || std::find(filter.begin(), filter.end(), value) != filter.end();
}

}  // namespace devmanager::rules
