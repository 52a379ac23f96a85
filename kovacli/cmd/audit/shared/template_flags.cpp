/*
 * Registers the template flags on a command, checks their values before a run, and builds the
 * template message from them. addTemplateFlags stores pointers into a caller-owned TemplateFlags,
 * so that struct must outlive parsing. checkTemplateFlags then validates it, and templateInfo
 * copies it into the message. The checks stop at the first failure.
 */
#include "cmd/audit/shared/template_flags.h"

#include <re2/re2.h>

#include "text/utf8.h"

namespace kova {

void addTemplateFlags(cli::Command& cmd, TemplateFlags& flags, const TemplateFlagUsage& usage) {
    cmd.flags().stringVar(&flags.templateName, "name", "n", "", std::string(usage.name));
    cmd.flags().stringVar(&flags.username, "username", "", "", std::string(kUsernameUsage));
    addFilterListFlags(cmd, flags.lists);
    addTimeSpanFlags(cmd, flags.span, usage.timespan);
}

util::Status checkTemplateName(std::string_view name) {
    // Static, so the pattern is compiled once on first use. FullMatch with the anchors requires
    // every character of the name to be in the class.
    static const RE2 kNamePattern(R"(^[\p{Han}a-zA-Z0-9!@$_.\-]+$)");
    if (name.empty()) return util::Error("template name cannot be empty");
    // Counts code points rather than bytes: a four-character Han name is twelve UTF-8 bytes but
    // counts as 4.
    const size_t length = text::runeCount(name);
    if (length < 2 || length > 16) {
        return util::errorf("template name must be 2-16 characters, got {} characters", length);
    }
    if (!RE2::FullMatch(name, kNamePattern)) {
        return util::Error(
            "template name contains invalid characters. Only Chinese, letters, numbers, !, @, $, _, -, . are allowed");
    }
    return {};
}

util::Status checkTemplateFlags(const cli::FlagSet& given, const TemplateFlags& flags, TemplateEdit edit) {
    // The order fixes which error the user sees first.
    if (util::Status status = checkRepeatedListFlags(given); !status.ok()) return status;
    // An update keeps the current name unless a new one is given.
    if (edit == TemplateEdit::create || !flags.templateName.empty()) {
        if (util::Status status = checkTemplateName(flags.templateName); !status.ok()) return status;
    }
    if (util::Status status = checkTimeSpan(flags.span); !status.ok()) return status;
    if (edit == TemplateEdit::update) {
        if (util::Status status = checkTimesTogether(flags.span); !status.ok()) return status;
    }
    if (util::Status status = checkExplicitTimesNeedSelfDefine(flags.span); !status.ok()) return status;
    return checkFilterWords(flags.lists);
}

pb::Audit::Template::Info templateInfo(const TemplateFlags& flags) {
    pb::Audit::Template::Info info;
    // On an update without --name, audit_name is sent empty.
    info.set_audit_name(flags.templateName);
    info.set_username(flags.username);
    setList(info.mutable_user_types(), flags.lists.userTypes);
    setList(info.mutable_event_types(), flags.lists.eventTypes);
    setList(info.mutable_risk_levels(), flags.lists.riskLevels);
    *info.mutable_time_range() = timeRange(flags.span);
    return info;
}

}  // namespace kova
