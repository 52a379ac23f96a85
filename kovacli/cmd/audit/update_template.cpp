// kovacli audit update-template: changes the given fields of a template and
// keeps the current values of the others.
#include <fmt/ostream.h>

#include <array>

#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/template_flags.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

// Bound to --id and to the template flags that addTemplateFlags registers. keepCurrentValues later
// overwrites every field whose flag was not given.
struct AuditUpdateTemplateFlags {
    std::string templateId;
    TemplateFlags fields;
};

// The eight flags that count as a change. --id is not among them, so a run with only --id is
// refused as changing nothing.
constexpr std::array<const char*, 8> kFieldFlags = {"name",       "username", "user-type",  "event-type",
                                                    "risk-level", "timespan", "start-time", "end-time"};

// Every field flag not given on the command line takes the template's value.
void keepCurrentValues(const cli::FlagSet& given, TemplateFlags& fields,
                       const pb::Audit::Template::Info& current) {
    if (!given.changed("name")) fields.templateName = current.audit_name();
    if (!given.changed("username")) fields.username = current.username();
    if (!given.changed("user-type")) {
        // Stored lists are turned back into comma-joined text so they go through the same
        // templateInfo conversion as typed values.
        fields.lists.userTypes = listCell(current.user_types(), ListForm::commas, "");
    }
    if (!given.changed("event-type")) {
        fields.lists.eventTypes = listCell(current.event_types(), ListForm::commas, "");
    }
    if (!given.changed("risk-level")) {
        fields.lists.riskLevels = listCell(current.risk_levels(), ListForm::commas, "");
    }
    // A template without a time range keeps an empty word and no times.
    const pb::Audit::TimeRange& range = current.time_range();
    // The timespan word follows its own flag only, so giving just --start-time still keeps the
    // stored timespan.
    if (!given.changed("timespan")) fields.span.timespan = range.type();
    // The stored start and end are kept only as a pair. Giving either time flag drops both stored
    // times. A stored range without exactly two entries also leaves both at their flag defaults.
    if (!given.changed("start-time") && !given.changed("end-time") && range.range_size() == 2) {
        fields.span.startTime = range.range(0);
        fields.span.endTime = range.range(1);
    }
}

// Reads only whether a flag was set, not its value, so passing a field's current value still
// counts as a change.
bool anyFieldGiven(const cli::FlagSet& given) {
    for (const char* name : kFieldFlags) {
        if (given.changed(name)) return true;
    }
    return false;
}

util::Status runAuditUpdateTemplate(App& app, AuditUpdateTemplateFlags& flags, const cli::FlagSet& given) {
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    // The whole template list is fetched and searched locally. An unknown ID is therefore reported
    // before the no-fields error.
    auto list = callWithToken(app, tokens->accessToken, &ManagerClient::AuditListTemplates, pb::Empty(),
                              "failed to fetch template list");
    if (!list.ok()) return list.error();
    const pb::Audit::Template::Info* current = findTemplate(*list, flags.templateId);
    if (!current) return util::errorf("template with ID '{}' not found", flags.templateId);

    // Must run before templateInfo so the request carries every field. anyFieldGiven reads only
    // the flag set, so the merge cannot affect that check.
    keepCurrentValues(given, flags.fields, *current);
    if (!anyFieldGiven(given)) {
        return util::Error(
            "no fields were modified. Please specify at least one field to update (e.g., --name, --username, "
            "--user-type, --event-type, --risk-level, --timespan, --start-time, --end-time)");
    }
    // Checked even when unchanged: the Manager decides whether the name is free.
    if (given.changed("name")) {
        // The check request carries the template's own ID together with the new name.
        pb::Audit::Template::Base name;
        name.set_id(flags.templateId);
        name.set_name(flags.fields.templateName);
        auto checked = callWithToken(app, tokens->accessToken, &ManagerClient::AuditCheckTemplateName, name,
                                     "cannot update template because name is duplicate");
        if (!checked.ok()) return checked.error();
    }

    // templateInfo builds the full record from the merged fields. The ID comes from --id, and the
    // type is always set to "selfDefine" whatever the current template's type is.
    pb::Audit::Template::Info info = templateInfo(flags.fields);
    info.set_audit_id(flags.templateId);
    info.set_audit_type("selfDefine");
    auto updated = callWithToken(app, tokens->accessToken, &ManagerClient::AuditUpdateTemplate, info,
                                 "template update failed");
    if (!updated.ok()) return updated.error();
    printEscaped(app.out, "Successfully updated template with ID '{}'\n", flags.templateId);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuditUpdateTemplateCmd(App& app) {
    // The struct is shared because the flag bindings and both lambdas point into it, so it must
    // outlive this factory.
    auto flags = std::make_shared<AuditUpdateTemplateFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "update-template", "Update audit template",
        "Update existing template based on its ID. \n\n"
        "Only specify the fields you want to change. Unspecified fields will keep their current values.\n"
        "The template name will be validated for uniqueness if changed.\n\n"
        "Example:\n"
        "  # Only update username\n"
        "  kovacli audit update-template --id 1761618273989792611 --username \"newuser\"\n"
        "  \n"
        "  # Update name and user types\n"
        "  kovacli audit update-template --id 1761618273989792611 \\\n"
        "    --name \"new_name\" \\\n"
        "    --user-type \"networkAdmin,regularUser\"");
    cmd->flags().stringVar(&flags->templateId, "id", "", "", "(Required) template id to update");
    cmd->registerFlagCompletion("id", completeAuditTemplateIds(app));
    addTemplateFlags(*cmd, flags->fields,
                     {.name = "(Optional) new template name", .timespan = kTimespanUsage});
    cmd->flags().markRequired("id");
    // Runs before run on the parsed flags, with TemplateEdit::update choosing the checks for an
    // edit.
    cmd->addPreRun([flags](cli::Command& self, const cli::Args&) {
        return checkTemplateFlags(self.flags(), flags->fields, TemplateEdit::update);
    });
    // The command's own flag set is passed on so changed() reflects this invocation.
    cmd->run = [&app, flags](cli::Command& c, const cli::Args&) {
        return runAuditUpdateTemplate(app, *flags, c.flags());
    };
    return cmd;
}

}  // namespace kova
