// The audit group's leaf commands.
#pragma once

#include <memory>

#include "cli/command.h"
#include "manager/cmd/app.h"

namespace kova {

// Each factory returns a new command that the caller owns, built around the App it is given;
// addAuditCommands registers them under the audit group in this declaration order.
std::unique_ptr<cli::Command> newGetAuditEventNumCmd(App& app);
std::unique_ptr<cli::Command> newGetAuditEventTrendCmd(App& app);
std::unique_ptr<cli::Command> newGetAuditEventDistributionCmd(App& app);
std::unique_ptr<cli::Command> newGetAuditRiskLevelDistributionCmd(App& app);
std::unique_ptr<cli::Command> newGetAuditUserDistributionCmd(App& app);
std::unique_ptr<cli::Command> newGetAuditTopUserCmd(App& app);
std::unique_ptr<cli::Command> newGetAuditTimeTrendCmd(App& app);
std::unique_ptr<cli::Command> newGetAuditLogCmd(App& app);
std::unique_ptr<cli::Command> newExportAuditLogCmd(App& app);
// The four template factories come last, after the statistics and log commands, and are registered
// in that same order.
std::unique_ptr<cli::Command> newGetAuditTemplatesCmd(App& app);
std::unique_ptr<cli::Command> newAuditCreateTemplateCmd(App& app);
std::unique_ptr<cli::Command> newAuditUpdateTemplateCmd(App& app);
std::unique_ptr<cli::Command> newAuditDeleteTemplateCmd(App& app);

}  // namespace kova
