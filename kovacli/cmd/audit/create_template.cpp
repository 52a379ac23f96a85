// kovacli audit create-template: saves a set of audit filters under a new,
// unique name.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/template_flags.h"
#include "cmdutil/escaped_print.h"

namespace kova {
namespace {

// Holds the shared template fields. addTemplateFlags fills them, and the pre-run checks them
// before run reads them.
struct AuditCreateTemplateFlags {
    TemplateFlags fields;
};

// The name check comes first, so if that call fails no create call is made. Both calls use the one
// access token loaded here.
util::Status runAuditCreateTemplate(App& app, const AuditCreateTemplateFlags& flags) {
    // A missing or unreadable token file fails the command before any Manager call.
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    pb::Audit::Template::Base name;
    name.set_name(flags.fields.templateName);
    auto checked = callWithToken(app, tokens->accessToken, &ManagerClient::AuditCheckTemplateName, name,
                                 "cannot create template");
    if (!checked.ok()) return checked.error();
    auto created = callWithToken(app, tokens->accessToken, &ManagerClient::AuditCreateTemplate,
                                 templateInfo(flags.fields), "template creation failed");
    if (!created.ok()) return created.error();
    printEscaped(app.out, "Successfully created new template named '{}'\n", flags.fields.templateName);
    return {};
}

}  // namespace

// The pre-run and run lambdas share flags, so the values the parser writes outlive this function
// and both of them see the same values.
std::unique_ptr<cli::Command> newAuditCreateTemplateCmd(App& app) {
    auto flags = std::make_shared<AuditCreateTemplateFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "create-template", "Create audit template",
        "Create a new template by specifying a name. The name must be unique.");
    addTemplateFlags(*cmd, flags->fields,
                     {.name = "(Required) template name for new audit template creation",
                      .timespan = "Timespan type. Could choose 'oneWeek', 'oneMonth' or 'selfDefine'"});
    // --name is required here; the pre-run then validates all the fields for the create case.
    cmd->flags().markRequired("name");
    cmd->addPreRun([flags](cli::Command& self, const cli::Args&) {
        return checkTemplateFlags(self.flags(), flags->fields, TemplateEdit::create);
    });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuditCreateTemplate(app, *flags); };
    return cmd;
}

}  // namespace kova
