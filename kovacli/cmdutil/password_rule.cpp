/*
 * Checks a password against one rule and reports the first test it fails, in this order: empty,
 * length in code points, allowed characters, then the presence of a letter, a digit and a sign.
 * checkPassword returns the fault together with the character count. validatePassword turns each
 * fault into a message that names the caller's subject. Refusals the Manager sends are recognised
 * by words in the gRPC status and are answered with passwordRuleStatement, which gives the whole
 * rule in one sentence.
 */
#include "cmdutil/password_rule.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "client/errors.h"
#include "text/utf8.h"

namespace kova {
namespace {

// Both bounds are inclusive and are compared with code points, not bytes. The messages below write
// "8-128" literally, so changing these values means changing that text too.
constexpr std::size_t kMinChars = 8;
constexpr std::size_t kMaxChars = 128;

// PartialMatch finds the pattern anywhere in the text; a pattern with its own ^ and $ anchors has
// to cover the whole string.
bool matches(std::string_view text, const RE2& pattern) {
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

// Anchored at both ends, so every byte must be one of the listed ASCII characters. A non-ASCII
// letter counts as one character for the length test but fails here: "pässwörd1!" has 10
// characters and gets the characters fault.
bool hasAllowedCharactersOnly(std::string_view password) {
    static const RE2 allowed(R"(^[0-9a-zA-Z!\[\]@#*&$._-]+$)");
    return matches(password, allowed);
}

// Three independent searches, each needing one occurrence anywhere. This runs only after
// hasAllowedCharactersOnly has passed.
bool hasEveryClass(std::string_view password) {
    static const RE2 letter("[a-zA-Z]");
    static const RE2 digit("[0-9]");
    static const RE2 sign(R"([!\[\]@#*&$._-])");
    return matches(password, letter) && matches(password, digit) && matches(password, sign);
}

// Shared by both error messages and passwordRuleStatement, so the list of signs reads the same
// everywhere.
constexpr std::string_view kSigns = "(!, [, ], @, #, *, &, $, _, ., -)";

}  // namespace

// Trace: "abc" gives 3 characters and the length fault; "abcdefgh" gives 8 characters, all
// allowed, but no digit, so the classes fault. chars is returned with every outcome and is 0 for
// an empty password.
PasswordCheck checkPassword(std::string_view password) {
    const std::size_t chars = text::runeCount(password);
    PasswordFault fault = PasswordFault::none;
    if (password.empty()) {
        fault = PasswordFault::empty;
    } else if (chars < kMinChars || chars > kMaxChars) {
        fault = PasswordFault::length;
    } else if (!hasAllowedCharactersOnly(password)) {
        fault = PasswordFault::characters;
    } else if (!hasEveryClass(password)) {
        fault = PasswordFault::classes;
    }
    return {fault, chars};
}

util::Status validatePassword(std::string_view password, std::string_view subject) {
    const PasswordCheck check = checkPassword(password);
    // Every enumerator has its own case; the return after the switch is reached only by a value
    // outside them.
    switch (check.fault) {
        case PasswordFault::none:
            return {};
        case PasswordFault::empty:
            return util::errorf("{} cannot be empty", subject);
        case PasswordFault::length:
            return util::errorf("{} must be 8-128 characters, got {} characters", subject, check.chars);
        case PasswordFault::characters:
            return util::errorf(
                "{} contains invalid characters. Only letters, numbers, and special characters {} are allowed",
                subject, kSigns);
        case PasswordFault::classes:
            return util::errorf(
                "{} must contain at least one letter, one number, and one special character {}", subject,
                kSigns);
    }
    return {};
}

// The pattern words accept only "regexp pattern"; patternOrStrength also accepts "strength too
// low".
bool isManagerPasswordRefusal(const grpc::Status& status, ManagerPasswordWords words) {
    if (words == ManagerPasswordWords::pattern) return statusMentions(status, {"regexp pattern"});
    return statusMentions(status, {"regexp pattern", "strength too low"});
}

std::string passwordRuleStatement(std::string_view subject) {
    return fmt::format(
        "{} must be 8-128 characters and contain at least one letter, one number, and one special character "
        "{}",
        subject, kSigns);
}

util::Error passwordChangeError(const grpc::Status& status, std::string_view failure) {
    // The Manager's own password checks name their rule; such a refusal is
    // answered with the policy instead of the raw reason.
    if (isManagerPasswordRefusal(status, ManagerPasswordWords::patternOrStrength)) {
        return util::errorf("{}: {}", failure, passwordRuleStatement("Password"));
    }
    // Any other refusal keeps the Manager's own description after the failure prefix.
    return util::errorf("{}: {}", failure, grpcErrorDesc(status));
}

}  // namespace kova
