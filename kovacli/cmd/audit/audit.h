// The audit group's leaf commands.
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

// Adds the group's commands to parent, in registration order.
void addAuditCommands(cli::Command& parent, App& app);

// Each factory returns a new command that parent owns once it is added. Its run callback keeps app
// by reference, so app must outlive the command.
std::unique_ptr<cli::Command> newAuditEventNumCmd(App& app);
std::unique_ptr<cli::Command> newAuditEventTrendCmd(App& app);
std::unique_ptr<cli::Command> newAuditEventDistributionCmd(App& app);
std::unique_ptr<cli::Command> newAuditRiskLevelDistributionCmd(App& app);
std::unique_ptr<cli::Command> newAuditUserDistributionCmd(App& app);
std::unique_ptr<cli::Command> newAuditTopUserCmd(App& app);
std::unique_ptr<cli::Command> newAuditTimeTrendCmd(App& app);
// log and export-log share the log filter flags and template-id completion; only log adds paging,
// JSON and follow flags.
std::unique_ptr<cli::Command> newAuditLogCmd(App& app);
std::unique_ptr<cli::Command> newAuditExportLogCmd(App& app);
std::unique_ptr<cli::Command> newAuditTemplatesCmd(App& app);
std::unique_ptr<cli::Command> newAuditCreateTemplateCmd(App& app);
std::unique_ptr<cli::Command> newAuditUpdateTemplateCmd(App& app);
std::unique_ptr<cli::Command> newAuditDeleteTemplateCmd(App& app);

}  // namespace kova
