// kovacli state export: the Manager's whole access setup (every page of
// each kind) as a state file, on standard output or in the file -o names.
#include "cmd/state/state.h"
#include "cmdutil/output_file.h"
#include "cmdutil/paging.h"
#include "cmdutil/state/fetch.h"
#include "cmdutil/state/write_file.h"

namespace kova {
namespace {

// output defaults to -, meaning standard output. pageSize defaults to kAllPageSize and sets how
// many entries each list call asks for.
struct StateExportFlags {
    std::string output = "-";
    uint64_t pageSize = kAllPageSize;
};

// Runs as a pre-run step. The page size is validated through checkPageFlags with page fixed at 1,
// because export has no --page flag of its own.
util::Status checkExportFlags(const StateExportFlags& flags) {
    if (auto status = checkOutputFlag(flags.output); !status.ok()) return status;
    return checkPageFlags({.page = 1, .pageSize = flags.pageSize});
}

util::Status runStateExport(App& app, const StateExportFlags& flags) {
    // Fetches every kind with the chosen page size, then renders the result as state-file text. A
    // render failure gets its own wrapping message, while a fetch error is returned as it is.
    auto setup = state::fetchSetup(app, state::kEveryKind, flags.pageSize);
    if (!setup.ok()) return setup.error();
    auto text = state::writeSetup(*setup);
    if (!text.ok()) return util::errorf("cannot write the setup as a state file: {}", text.error());
    // The same text goes to standard output for - or to the named file. The failure and what texts
    // are passed on for writeOutput's messages.
    return writeOutput(app, flags.output, *text,
                       {.failure = "failed to write state to file", .what = "state"});
}

}  // namespace

std::unique_ptr<cli::Command> newStateExportCmd(App& app) {
    auto flags = std::make_shared<StateExportFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "export", "Export the access setup as a state file",
        "Write the Manager's access setup as a state file, YAML to keep in git: its network groups, networks, "
        "user groups with their access-control rule, users and service nodes, every page of each. Objects are "
        "sorted by name and their fields written in a fixed order, so two exports of one setup are the same "
        "bytes and a change shows as the lines it changes. Passwords are never written.");
    cmd->flags().stringVar(&flags->output, "output", "o", "-",
                           "File to write the state to (relative to the working directory); - writes it "
                           "to standard output");
    cmd->registerFlagFileCompletion("output");
    cmd->flags().uint64Var(&flags->pageSize, "page-size", "", kAllPageSize, "Entries asked for per call");
    // The pre-run check rejects a bad output path or page size before any call to the Manager.
    cmd->addPreRun([flags](cli::Command&, const cli::Args&) { return checkExportFlags(*flags); });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runStateExport(app, *flags); };
    return cmd;
}

}  // namespace kova
