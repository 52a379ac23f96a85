// Manual pages for a command tree: one roff page (man macros) per command
// that help shows, named after its path: "kovacli-user-list.1".
#pragma once

#include <string>

#include "cli/command.h"

namespace cli {

// What the title line of every page shares.
struct ManHeader {
    std::string section = "1";
    std::string source;  // bottom left: "kovacli 25.10.111"
    std::string manual;  // top centre: "kovacli Manual"
};

// Writes the pages of root and every command below it that is not hidden,
// the framework's own help and completion commands included, into dir
// (created when missing). root gets those commands as execute would add
// them.
util::Status writeManPages(Command& root, const std::string& dir, const ManHeader& header);

}  // namespace cli
