// kovacli audit delete-template: removes a template by id. The Manager
// refuses its system templates itself.
#include "cmd/audit/audit.h"
#include "cmdutil/bulk/value_lookup.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/one_value_cmd.h"

namespace kova {

// newDeleteCmd drives the AuditDeleteTemplate call. The lambda writes one --id value into the
// request's id, and .thing, .one and .many word the messages for one id or several. Shell
// completion and value lookup both come from the audit template ids.
std::unique_ptr<cli::Command> newAuditDeleteTemplateCmd(App& app) {
    return newDeleteCmd(
        app,
        {.use = "delete-template",
         .shortText = "Delete template",
         .longText = "Delete template based on template ID. System default template (id 10001~10015) cannot "
                     "be deleted.",
         .flag = {"id", "i", "template ID to delete"},
         .failure = "failed to delete template",
         .thing = "template id {}",
         .one = "template",
         .many = "templates"},
        &ManagerClient::AuditDeleteTemplate,
        [](pb::Audit::Template::Base& request, const std::string& value) { request.set_id(value); },
        completeAuditTemplateIds(app), lookUpAuditTemplateIds);
}

}  // namespace kova
