#include "cmd/state/state.h"

namespace kova {

// Registration order: export, validate, plan.
void addStateCommands(cli::Command& parent, App& app) {
    parent.addCommand(newStateExportCmd(app));
    parent.addCommand(newStateValidateCmd(app));
    parent.addCommand(newStatePlanCmd(app));
}

}  // namespace kova
