#include "cmdutil/rules/network_rules.h"

#include <re2/re2.h>

#include <algorithm>

#include "cmdutil/split.h"
#include "text/utf8.h"

namespace kova {
namespace {

// The message writes "2-16" literally.
constexpr std::size_t kMinNameLength = 2;
constexpr std::size_t kMaxNameLength = 16;
// Compared with domain.size(), a byte count.
constexpr std::size_t kMaxDomainBytes = 253;

// Whether value names the algorithm name, ignoring case as RE2 does: by
// Unicode simple case folding. The quoted name matches itself and nothing
// else.
bool sameAlgorithm(std::string_view value, const std::string& name) {
    // With logging off, a name whose pattern fails to build goes unreported, and the comparison
    // falls back to exact bytes.
    RE2::Options options;
    options.set_case_sensitive(false);
    options.set_log_errors(false);
    const RE2 sameName(RE2::QuoteMeta(name), options);
    return sameName.ok() ? RE2::FullMatch(value, sameName) : value == name;
}

}  // namespace

util::Status checkNetworkName(std::string_view name) {
    // The empty check comes first, so an empty name gets its own message. Length counts code
    // points: a name of two Han characters has length 2.
    static const RE2 allowed(R"(^[\p{Han}a-zA-Z0-9!@$_.\-]+$)");
    if (name.empty()) return util::Error("network name cannot be empty");
    const std::size_t length = text::runeCount(name);
    if (length < kMinNameLength || length > kMaxNameLength) {
        return util::errorf("network name must be 2-16 characters, got {} characters", length);
    }
    if (!RE2::FullMatch(name, allowed)) {
        return util::Error(
            "network name contains invalid characters. Only Chinese, letters, numbers, !, @, $, _, -, . are "
            "allowed");
    }
    return {};
}

util::Status checkRange(std::string_view range, std::string_view label) {
    if (range.find('/') != std::string_view::npos) return {};
    return util::errorf("{} '{}' must be in CIDR format (e.g., 10.0.0.0/8 or 0.0.0.0/0)", label, range);
}

util::Status checkRanges(std::string_view list, std::string_view label) {
    for (const auto& range : splitFilterEmpty(list, ',')) {
        if (auto status = checkRange(range, label); !status.ok()) return status;
    }
    return {};
}

util::Status checkDomain(std::string_view domain) {
    static const RE2 hostName(
        R"(^[a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?(\.[a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?)+$)");
    // The tests run in order, and the first failure picks the message. "localhost" fails the dot
    // test, "example..com" fails the consecutive-dots test, and "-a.com" reaches the pattern and
    // gets the format message. The pattern wants labels that start and end with a letter or digit,
    // with hyphens only inside.
    if (domain.empty() || domain.size() > kMaxDomainBytes) {
        return util::errorf("invalid domain name '{}' (max 253 characters)", domain);
    }
    if (domain.find('.') == std::string_view::npos) {
        return util::errorf("invalid domain name '{}': must contain at least one dot (e.g., 'example.com')",
                            domain);
    }
    if (domain.front() == '.' || domain.back() == '.') {
        return util::errorf("invalid domain name '{}': cannot start or end with a dot", domain);
    }
    if (domain.find("..") != std::string_view::npos) {
        return util::errorf("invalid domain name '{}': cannot contain consecutive dots", domain);
    }
    if (domain.find(' ') != std::string_view::npos) {
        return util::errorf("invalid domain name '{}': cannot contain spaces", domain);
    }
    if (!RE2::FullMatch(domain, hostName)) {
        return util::errorf(
            "invalid domain name format '{}' (should be like 'example.com' or 'sub.example.com')", domain);
    }
    return {};
}

util::Status checkDomains(std::string_view list) {
    for (const auto& domain : splitFilterEmpty(list, ',')) {
        if (auto status = checkDomain(domain); !status.ok()) return status;
    }
    return {};
}

const std::string* findOfferedAlgorithm(std::string_view value, const std::vector<std::string>& names) {
    // A Manager may offer two spellings of one name ("sm4" and "SM4").
    if (auto exact = std::ranges::find(names, value); exact != names.end()) return &*exact;
    for (const auto& name : names) {
        if (sameAlgorithm(value, name)) return &name;
    }
    return nullptr;
}

util::Error unknownAlgorithmError(std::string_view value, const std::vector<std::string>& names) {
    // Names are listed in the order given, separated by ", ".
    return util::errorf("invalid encryption algorithm '{}'. Available options: {}", value,
                        fmt::join(names, ", "));
}

util::Status checkObfuscationSupported(std::string_view algorithm, bool obfuscation) {
    if (!obfuscation || !sameAlgorithm(algorithm, "SM4")) return {};
    return util::Error(
        "SM4 encryption algorithm does not support obfuscation. Please choose a different encryption method or "
        "disable obfuscation");
}

}  // namespace kova
