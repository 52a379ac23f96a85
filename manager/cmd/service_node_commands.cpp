#include "manager/cmd/commands.h"

namespace kova {

// Registration order: delete, list, update, info, toggle, error-info, clear-error, version.
void addServiceNodeCommands(cli::Command& parent, App& app) {
    (void)parent;
    (void)app;
}

}  // namespace kova
