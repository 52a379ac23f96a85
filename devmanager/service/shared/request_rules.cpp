/*
 * Request validators that turn a bad value into an InvalidArgument status naming the rule, plus
 * helpers for filter word lists, clock times, phone countries and ASCII case folding. Names are
 * measured in UTF-8 characters, addresses are checked with inet_pton, and text patterns use RE2
 * objects compiled once as function statics.
 */
#include "service/shared/request_rules.h"

#include <arpa/inet.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "service/shared/error_status.h"
#include "service/shared/words.h"
#include "text/utf8.h"

namespace devmanager::rules {
namespace {

bool fullMatch(std::string_view text, const RE2& pattern) { return RE2::FullMatch(text, pattern); }

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only spaces and tabs are removed, so other whitespace such as a newline stays part of the word.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Phone codes are stored without a leading plus, and checkPhone compares them exactly.
constexpr std::array<Country, 8> kCountries{{
    {"CN", "86", "中国", "China"},
    {"HK", "852", "中国香港", "Hong Kong"},
    {"SG", "65", "新加坡", "Singapore"},
    {"JP", "81", "日本", "Japan"},
    {"DE", "49", "德国", "Germany"},
    {"GB", "44", "英国", "United Kingdom"},
    {"US", "1", "美国", "United States"},
    {"AU", "61", "澳大利亚", "Australia"},
}};

// Names count characters, not bytes.
grpc::Status checkNameLength(std::string_view what, std::string_view name) {
    // Length is counted in code points: a two-character Han name is six bytes, yet it passes.
    const auto count = text::runeCount(name);
    if (count < 2 || count > 16) return invalidf("{} must be 2-16 characters, got {}", what, count);
    return grpc::Status::OK;
}

}  // namespace

grpc::Status checkUsername(std::string_view username) {
    static const RE2 pattern(R"(^[a-zA-Z0-9!@$_.\-]+$)");
    // Length is checked first, so a one-character name reports the length rule even if it also
    // holds a forbidden sign.
    if (auto status = checkNameLength("username", username); !status.ok()) return status;
    if (!fullMatch(username, pattern)) {
        return invalid("username may only hold letters, digits and the signs ! @ $ _ . -");
    }
    return grpc::Status::OK;
}

grpc::Status checkPassword(std::string_view password) {
    static const RE2 allowed(R"(^[0-9a-zA-Z!\[\]@#*&$._-]{8,128}$)");
    static const RE2 letter("[a-zA-Z]");
    static const RE2 digit("[0-9]");
    static const RE2 sign(R"([!\[\]@#*&$._-])");
    // The 8-128 bound lives in the allowed pattern, and because every allowed character is ASCII
    // it counts both bytes and characters. Example: "abcdefg1" has a letter and a digit but no
    // sign, so it is refused.
    const bool ok = fullMatch(password, allowed) && RE2::PartialMatch(password, letter) &&
                    RE2::PartialMatch(password, digit) && RE2::PartialMatch(password, sign);
    if (ok) return grpc::Status::OK;
    return invalid(
        "password does not match regexp pattern ^[0-9a-zA-Z!\\[\\]@#*&$._-]{8,128}$ with at least one letter, "
        "one digit and one of ! [ ] @ # * & $ . _ -");
}

grpc::Status checkName(std::string_view what, std::string_view name) {
    static const RE2 pattern(R"(^[\p{Han}a-zA-Z0-9!@$_.\-]+$)");
    if (auto status = checkNameLength(what, name); !status.ok()) return status;
    if (!fullMatch(name, pattern)) {
        return invalidf("{} may only hold Chinese characters, letters, digits and the signs ! @ $ _ . -",
                        what);
    }
    return grpc::Status::OK;
}

grpc::Status checkUserGroupName(std::string_view name) { return checkNameLength("user group name", name); }

grpc::Status checkEmail(std::string_view email) {
    static const RE2 pattern(R"(^[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(\.[A-Za-z0-9\-]+)+$)");
    // The 254-byte cap is checked before the pattern, and the domain part needs at least one dot.
    if (email.size() > 254 || !fullMatch(email, pattern))
        return invalidf("invalid e-mail address '{}'", email);
    return grpc::Status::OK;
}

grpc::Status checkAddress(std::string_view what, std::string_view address) {
    // The text is copied because inet_pton needs a NUL-terminated string; buf is sized for IPv6,
    // which also holds an IPv4 result.
    const std::string text(address);
    unsigned char buf[sizeof(in6_addr)];
    if (inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1) {
        return grpc::Status::OK;
    }
    return invalidf("invalid {} '{}': not an IPv4 or IPv6 address", what, address);
}

grpc::Status checkCidr(std::string_view cidr) {
    const auto slash = cidr.find('/');
    const auto refuse = [&] { return invalidf("invalid address range '{}': expected address/prefix", cidr); };
    if (slash == std::string_view::npos) return refuse();
    const std::string address(cidr.substr(0, slash));
    const std::string_view prefixText = cidr.substr(slash + 1);
    int prefix = -1;
    auto [end, ec] = std::from_chars(prefixText.data(), prefixText.data() + prefixText.size(), prefix);
    // isDigits rejects an empty or negative prefix such as "-1", which from_chars alone would
    // read; a value too large for int sets ec.
    if (!isDigits(prefixText) || ec != std::errc() || end != prefixText.data() + prefixText.size())
        return refuse();
    unsigned char buf[sizeof(in6_addr)];
    if (inet_pton(AF_INET, address.c_str(), buf) == 1) return prefix <= 32 ? grpc::Status::OK : refuse();
    if (inet_pton(AF_INET6, address.c_str(), buf) == 1) return prefix <= 128 ? grpc::Status::OK : refuse();
    return refuse();
}

grpc::Status checkDomain(std::string_view domain) {
    static const RE2 pattern(
        R"(^[a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?(\.[a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?)+$)");
    if (domain.size() > 253 || !fullMatch(domain, pattern))
        return invalidf("invalid domain name '{}'", domain);
    return grpc::Status::OK;
}

grpc::Status checkDeviceName(std::string_view name) {
    const auto count = text::runeCount(name);
    const bool control = std::any_of(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (count < 1 || count > 32 || control)
        return invalid("device name must be 1-32 characters without control characters");
    return grpc::Status::OK;
}

std::optional<int> clockSeconds(std::string_view text) {
    static const RE2 pattern(R"(^(\d{1,2}):(\d{2}):(\d{2})(?:[.,]\d+)?$)");
    int hour = 0, minute = 0, second = 0;
    // The pattern allows hours up to 99, so the range check below is what refuses 24:00:00.
    // Example: "7:05:09.5" gives 7*3600+5*60+9 = 25509.
    if (!RE2::FullMatch(text, pattern, &hour, &minute, &second)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return hour * 3600 + minute * 60 + second;
}

grpc::Status checkWords(std::span<const std::string> items, std::span<const std::string_view> words,
                        std::string_view what) {
    for (const std::string& item : items) {
        const std::string_view word = trim(item);
        // "all" and blank items pass as they are; every other item must equal a word exactly, case
        // included.
        if (word.empty() || word == words::kAll) continue;
        if (!words::contains(words, word)) return invalidf("invalid {} '{}'", what, word);
    }
    return grpc::Status::OK;
}

std::vector<std::string> filterWords(std::span<const std::string> items) {
    std::vector<std::string> out;
    for (const std::string& item : items) {
        const std::string_view word = trim(item);
        // "all" anywhere in the list wins, even after words have already been collected.
        if (word == words::kAll) return {};
        if (!word.empty()) out.emplace_back(word);
    }
    return out;
}

std::span<const Country> phoneCountries() { return kCountries; }

std::string_view stripPlus(std::string_view country) {
    if (!country.empty() && country.front() == '+') country.remove_prefix(1);
    return country;
}

grpc::Status checkPhone(std::string_view country, std::string_view number) {
    // The code must equal a stored phone code exactly, so "+86" is refused unless stripPlus has
    // removed the plus first.
    const bool known = std::any_of(kCountries.begin(), kCountries.end(),
                                   [&](const Country& c) { return c.phoneCode == country; });
    if (!known) return invalidf("unsupported country code '{}'", country);
    if (!isDigits(number) || number.size() < 5 || number.size() > 15) {
        return invalidf("invalid phone number '{}': expected 5-15 digits", number);
    }
    return grpc::Status::OK;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only A-Z change; bytes of non-ASCII characters pass through unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool containsFolded(std::string_view haystack, std::string_view needle) {
    return lower(haystack).find(lower(needle)) != std::string::npos;
}

}  // namespace devmanager::rules
