/*
 * Fills the audit group: addAuditCommands builds each audit leaf command from its factory and adds
 * it to the parent it is given, statistics commands first, then log and template commands.
 */
#include "manager/cmd/audit_commands.h"

#include "manager/cmd/commands.h"

namespace kova {

// Every factory receives the same App, and the parent takes ownership of each returned command.
void addAuditCommands(cli::Command& parent, App& app) {
    parent.addCommand(newGetAuditEventNumCmd(app));
    parent.addCommand(newGetAuditEventTrendCmd(app));
    parent.addCommand(newGetAuditEventDistributionCmd(app));
    parent.addCommand(newGetAuditRiskLevelDistributionCmd(app));
    parent.addCommand(newGetAuditUserDistributionCmd(app));
    parent.addCommand(newGetAuditTopUserCmd(app));
    parent.addCommand(newGetAuditTimeTrendCmd(app));
    parent.addCommand(newGetAuditLogCmd(app));
    parent.addCommand(newExportAuditLogCmd(app));
    parent.addCommand(newGetAuditTemplatesCmd(app));
    parent.addCommand(newAuditCreateTemplateCmd(app));
    parent.addCommand(newAuditUpdateTemplateCmd(app));
    parent.addCommand(newAuditDeleteTemplateCmd(app));
}

}  // namespace kova
