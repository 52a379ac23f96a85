// kovacli audit delete-template: removes a template by id. The Manager
// refuses its system templates itself.
#include <fmt/ostream.h>

#include "cmd/audit/audit.h"
#include "client/call.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

struct AuditDeleteTemplateFlags {
    std::string id;
};

util::Status runAuditDeleteTemplate(App& app, const AuditDeleteTemplateFlags& flags) {
    pb::Audit::Template::Base request;
    request.set_id(flags.id);
    auto deleted =
        callAuthorized(app, &ManagerClient::AuditDeleteTemplate, request, "failed to delete template");
    if (!deleted.ok()) return deleted.error();
    fmt::print(app.out, "Successfully deleted template id {}\n", flags.id);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuditDeleteTemplateCmd(App& app) {
    auto flags = std::make_shared<AuditDeleteTemplateFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "delete-template", "Delete template",
        "Delete template based on template ID. System default template (id 10001~10015) cannot be deleted.");
    cmd->flags().stringVar(&flags->id, "id", "i", "", "template ID to delete");
    cmd->flags().markRequired("id");
    cmd->registerFlagCompletion("id", completeAuditTemplateIds(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuditDeleteTemplate(app, *flags); };
    return cmd;
}

}  // namespace kova
