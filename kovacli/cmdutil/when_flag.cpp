/*
 * Wraps util::parseWhen with the flag refusal messages that moment-taking commands share; values
 * are escaped to one line before they reach a message.
 */
#include "cmdutil/when_flag.h"

#include <fmt/format.h>

#include "text/escape.h"

namespace kova {

util::Result<util::WhenTime> parseWhenFlag(std::string_view flag, std::string_view value,
                                           const util::WhenForms& forms, util::WhenTime now) {
    // On failure the reason lists the accepted forms, so the refusal reads like "invalid --<flag>
    // \"<value>\": want <forms>".
    if (auto when = util::parseWhen(value, forms, now)) return *when;
    return invalidFlagValue(flag, value, fmt::format("want {}", util::describeWhenForms(forms)));
}

util::Error invalidFlagValue(std::string_view flag, std::string_view value, std::string_view reason) {
    // The value is escaped in line mode, so a line break typed into the value cannot split the
    // one-line error.
    return util::errorf("invalid --{} \"{}\": {}", flag, text::escapeControls(value, text::EscapeMode::line),
                        reason);
}

util::Error combinedFlagsError(std::string_view flag, std::string_view other) {
    return util::errorf("--{} cannot be combined with --{}", flag, other);
}

}  // namespace kova
