// The local input rules: passwords, usernames, network names, address
// ranges, search domains and algorithm names, on arbitrary bytes. The
// password and username rules are pure ASCII, so a plain byte check must
// agree with them exactly.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cmdutil/password_rule.h"
#include "cmdutil/rules/network_rules.h"
#include "cmdutil/rules/user_rules.h"

namespace {

// Only the 62 ASCII letters and digits count, whatever the locale; a byte above 0x7F is a negative
// char here and falls outside every range.
bool isAsciiAlnum(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

// The password rule as the model sees it: 8 to 128 bytes, each a letter, digit or one of the
// eleven signs, with at least one letter, one digit and one sign.
bool expectPasswordOk(std::string_view text) {
    constexpr std::string_view signs = "![]@#*&$._-";
    const auto isSign = [&](char ch) { return signs.find(ch) != std::string_view::npos; };
    // "abc12345" fails for want of a sign, "abc1234!" passes, and a 129-byte text fails however it
    // is made.
    return text.size() >= 8 && text.size() <= 128 &&
           std::ranges::all_of(text, [&](char ch) { return isAsciiAlnum(ch) || isSign(ch); }) &&
           std::ranges::any_of(text, [](char ch) { return isAsciiAlnum(ch) && !(ch >= '0' && ch <= '9'); }) &&
           std::ranges::any_of(text, [](char ch) { return ch >= '0' && ch <= '9'; }) &&
           std::ranges::any_of(text, isSign);
}

// Usernames need no class of character, so "--" passes, while "a" (too short) and "a b" (space)
// fail.
bool expectUsernameOk(std::string_view text) {
    constexpr std::string_view signs = "!@$_.-";
    return text.size() >= 2 && text.size() <= 16 && std::ranges::all_of(text, [&](char ch) {
               return isAsciiAlnum(ch) || signs.find(ch) != std::string_view::npos;
           });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Up to 512 bytes, so texts land on both sides of the 8, 16 and 128 limits.
    const std::string text = input.ConsumeRandomLengthString(512);
    std::vector<std::string> names;
    // Whatever is left becomes at most four candidate algorithm names of up to 64 bytes each.
    while (input.remaining_bytes() > 0 && names.size() < 4)
        names.push_back(input.ConsumeRandomLengthString(64));

    const bool passwordOk = kova::checkPassword(text).ok();
    // Both password checks must agree with the model and with each other; any disagreement aborts,
    // and the fuzzer keeps that input.
    if (passwordOk != expectPasswordOk(text) || passwordOk != kova::validatePassword(text, "password").ok()) {
        std::abort();
    }
    if (kova::validateUsername(text, "username").ok() != expectUsernameOk(text)) std::abort();

    (void)kova::checkNetworkName(text);
    (void)kova::checkRanges(text, "serving network");
    (void)kova::checkDomains(text);
    // A name always names itself.
    if (!names.empty() && !kova::findOfferedAlgorithm(names.front(), names)) std::abort();
    (void)kova::findOfferedAlgorithm(text, names);
    return 0;
}
