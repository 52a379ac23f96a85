// The rules of a network's values.
#include "cmdutil/rules/network_rules.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

// Joins piece times times; a count of zero or less gives "". Builds the length edge cases below.
std::string repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// "" when the status is ok, else its message.
std::string messageOf(const util::Status& status) { return status.ok() ? "" : status.error().message(); }

// The message for a name of allowed length with a character outside the allowed set.
const std::string kInvalidName =
    "network name contains invalid characters. Only Chinese, letters, numbers, !, @, $, _, -, . are allowed";

// Each pair is a name and its expected message, "" when accepted. Length counts code points, not
// bytes, so 16 "网" (48 bytes) pass and 17 fail. Han outside the basic block passes too. The length
// check comes first: "\xff" fails on length as one character, while "\xff\xff" has length 2 and
// fails on characters instead. Letters outside ASCII, including accented and full-width ones, fail
// the character check.
TEST(NetworkNameRule, Cases) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ab", ""},
        {"aZ09!@$_.-", ""},
        {repeat("网", 16), ""},  // 48 bytes, 16 characters
        {"网络1", ""},
        {"㐀𠀀", ""},  // Han outside the basic block
        {"", "network name cannot be empty"},
        {"a", "network name must be 2-16 characters, got 1 characters"},
        {"网", "network name must be 2-16 characters, got 1 characters"},
        {repeat("网", 17), "network name must be 2-16 characters, got 17 characters"},
        {repeat("a", 17), "network name must be 2-16 characters, got 17 characters"},
        // A byte that is not UTF-8 counts as one character.
        {"\xff", "network name must be 2-16 characters, got 1 characters"},
        {repeat("\xff", 17), "network name must be 2-16 characters, got 17 characters"},
        {"\xff\xff", kInvalidName},
        {"my net", kInvalidName},
        {"a,b", kInvalidName},
        {"café", kInvalidName},
        {"ab#", kInvalidName},
        {"a/b", kInvalidName},
        {"ab\n", kInvalidName},
        {"ｆｕｌｌ", kInvalidName},  // full-width letters are not ASCII
        {"ひらがな", kInvalidName},
    };
    for (const auto& [name, want] : cases) {
        // The name is streamed so a failure shows which case broke.
        EXPECT_EQ(messageOf(checkNetworkName(name)), want) << name;
    }
}

TEST(NetworkRangeRule, Cases) {
    struct Case {
        std::string list;
        std::string label;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"", "serving network", ""},
        {",", "serving network", ""},
        {"10.0.0.0/8,,0.0.0.0/0", "serving network", ""},
        {"abc/def", "serving network", ""},
        {"10.0.0.0", "serving network",
         "serving network '10.0.0.0' must be in CIDR format (e.g., 10.0.0.0/8 or 0.0.0.0/0)"},
        {"10.0.0.0/8,10.1.0.0,x", "routed network",
         "routed network '10.1.0.0' must be in CIDR format (e.g., 10.0.0.0/8 or 0.0.0.0/0)"},
        {" 10.0.0.0/8, ", "routed network",
         "routed network ' ' must be in CIDR format (e.g., 10.0.0.0/8 or 0.0.0.0/0)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf(checkRanges(c.list, c.label)), c.want) << c.list;
    }
}

// 249 "a" plus ".com" is 253 bytes and passes; one more fails. The checks run in order, and the
// first one that fails gives the message: length, then a dot somewhere, then no dot at either end,
// then no double dots, then no spaces, then the general format. The format check refuses a hyphen
// at either end of a label, an underscore, non-ASCII letters and a tab, but takes capitals and
// all-digit labels such as "9.9". In a list, empty pieces are skipped and the first bad piece is
// reported.
TEST(NetworkDomainRule, Cases) {
    const std::string format = "(should be like 'example.com' or 'sub.example.com')";
    const std::string longest = repeat("a", 249) + ".com";  // 253 bytes
    const std::string tooLong = repeat("a", 250) + ".com";  // 254 bytes
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"example.com", ""},
        {"a.b", ""},
        {"x-1.sub.example.com,,EXAMPLE.ORG", ""},
        {"9.9", ""},
        {longest, ""},
        {tooLong, "invalid domain name '" + tooLong + "' (max 253 characters)"},
        {"example", "invalid domain name 'example': must contain at least one dot (e.g., 'example.com')"},
        {".", "invalid domain name '.': cannot start or end with a dot"},
        {".example.com", "invalid domain name '.example.com': cannot start or end with a dot"},
        {"example.com.", "invalid domain name 'example.com.': cannot start or end with a dot"},
        {"a..b", "invalid domain name 'a..b': cannot contain consecutive dots"},
        {"a .b", "invalid domain name 'a .b': cannot contain spaces"},
        // The earlier test decides: a leading dot before the double dot.
        {"..a", "invalid domain name '..a': cannot start or end with a dot"},
        {"-a.com", "invalid domain name format '-a.com' " + format},
        {"a-.com", "invalid domain name format 'a-.com' " + format},
        {"a.-com", "invalid domain name format 'a.-com' " + format},
        {"my_host.com", "invalid domain name format 'my_host.com' " + format},
        {"bücher.de", "invalid domain name format 'bücher.de' " + format},
        {"a.b\t", "invalid domain name format 'a.b\t' " + format},
        {"good.com,bad,.worse",
         "invalid domain name 'bad': must contain at least one dot (e.g., 'example.com')"},
    };
    for (const auto& [list, want] : cases) {
        EXPECT_EQ(messageOf(checkDomains(list)), want) << list;
    }
}

// Found names come back in the Manager's spelling; "" stands for none.
TEST(OfferedAlgorithm, IgnoresCaseByUnicodeFolding) {
    // The found pointer points into names, and "" stands for nullptr. Folding is Unicode, not
    // ASCII only: long s matches "s" and the Kelvin sign matches "k". "." is literal, so "aesX256"
    // does not match. Nothing is trimmed, and a prefix such as "SM" or "chacha20" does not match.
    const std::vector<std::string> names = {"chacha20-poly1305", "SM4", "aes.256", "SK"};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SM4", "SM4"},
        {"sm4", "SM4"},
        {"Sm4", "SM4"},
        {"CHACHA20-Poly1305", "chacha20-poly1305"},
        {"\u017Fm4", "SM4"},  // long s folds to s
        {"S\u212A", "SK"},    // Kelvin sign folds to k
        {"aes.256", "aes.256"},
        {"AES.256", "aes.256"},
        {"aesX256", ""},  // the name is text, not a pattern
        {"SM", ""},
        {"SM4 ", ""},
        {"", ""},
        {"chacha20", ""},
    };
    for (const auto& [value, want] : cases) {
        const std::string* found = findOfferedAlgorithm(value, names);
        EXPECT_EQ(found ? *found : "", want) << value;
    }
    // An empty list finds nothing.
    EXPECT_EQ(findOfferedAlgorithm("SM4", {}), nullptr);
    // Of two spellings, the exact one wins.
    const std::vector<std::string> twoSpellings = {"sm4", "SM4"};
    // "sm4" at index 0 folds equal to "SM4", but the exact match at index 1 is returned, checked
    // by address.
    EXPECT_EQ(findOfferedAlgorithm("SM4", twoSpellings), &twoSpellings[1]);
    // A name that is no valid UTF-8 still matches itself.
    EXPECT_NE(findOfferedAlgorithm("x\xff", {"x\xff"}), nullptr);
    // Invalid UTF-8 bytes are compared as they are, so "X\xff" and "x\xfe" do not match.
    EXPECT_EQ(findOfferedAlgorithm("X\xff", {"x\xfe"}), nullptr);
}

}  // namespace
}  // namespace kova
