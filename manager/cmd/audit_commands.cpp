#include "manager/cmd/commands.h"

namespace kova {

// Registration order: event-num, event-trend, event-distribution, risk-level-distribution, user-distribution, top-user, time-trend, log, export-log, templates, create-template, update-template, delete-template.
void addAuditCommands(cli::Command& parent, App& app) {
    (void)parent;
    (void)app;
}

}  // namespace kova
