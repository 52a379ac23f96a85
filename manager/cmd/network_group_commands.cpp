#include "manager/cmd/commands.h"

namespace kova {

// Registration order: create, delete, update, list.
void addNetworkGroupCommands(cli::Command& parent, App& app) {
    (void)parent;
    (void)app;
}

}  // namespace kova
