/*
 * Registers the audit group's thirteen leaf commands on parent, in call order, each built by its
 * factory with the same App. The shown factories capture app by reference for their run callbacks,
 * so app must outlive the commands.
 */
#include "cmd/audit/audit.h"

namespace kova {

void addAuditCommands(cli::Command& parent, App& app) {
    parent.addCommand(newAuditEventNumCmd(app));
    parent.addCommand(newAuditEventTrendCmd(app));
    parent.addCommand(newAuditEventDistributionCmd(app));
    parent.addCommand(newAuditRiskLevelDistributionCmd(app));
    parent.addCommand(newAuditUserDistributionCmd(app));
    parent.addCommand(newAuditTopUserCmd(app));
    parent.addCommand(newAuditTimeTrendCmd(app));
    parent.addCommand(newAuditLogCmd(app));
    parent.addCommand(newAuditExportLogCmd(app));
    parent.addCommand(newAuditTemplatesCmd(app));
    parent.addCommand(newAuditCreateTemplateCmd(app));
    parent.addCommand(newAuditUpdateTemplateCmd(app));
    parent.addCommand(newAuditDeleteTemplateCmd(app));
}

}  // namespace kova
