#include "cmd/state/state.h"

namespace kova {

// Registration order: export, validate.
void addStateCommands(cli::Command& parent, App& app) {
    parent.addCommand(newStateExportCmd(app));
    parent.addCommand(newStateValidateCmd(app));
}

}  // namespace kova
