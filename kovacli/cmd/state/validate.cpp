// kovacli state validate: reads a state file as state commands read it,
// strictly, and reports every problem in it; offline, without a sign-in.
#include "cmd/state/shared/state_file.h"
#include "cmd/state/state.h"
#include "cmdutil/state/read_file.h"

namespace kova {
namespace {

// Holds the -f value, shared between the flag binding and the run closure through a shared_ptr.
struct StateValidateFlags {
    std::string file;
};

// Reads, then parses strictly. A read error is returned as is, and any parse problem becomes one
// error listing them all. An empty problem list returns an empty status, so a valid file prints
// nothing.
util::Status runStateValidate(App& app, const StateValidateFlags& flags) {
    auto text = readStateFile(app, flags.file);
    if (!text.ok()) return text.error();
    const state::FileReading reading = state::readSetup(*text);
    if (!reading.problems.empty()) return stateFileError(flags.file, reading.problems);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newStateValidateCmd(App& app) {
    auto flags = std::make_shared<StateValidateFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "validate", "Check a state file",
        "Check a state file without the Manager or a sign-in: its YAML (no repeated or unknown keys, only "
        "true and false as booleans, plain whole numbers), every value by the rule of the command that sends it, "
        "and that each name it refers to is defined where the file manages that kind. A valid file prints "
        "nothing; otherwise each problem is one line, FILE:LINE:COLUMN: path: message (FILE is <stdin> for -), "
        "and the exit status is 1.");
    // Defaults to empty; markRequired below has the flag demanded, so this default is not meant to
    // reach runStateValidate.
    cmd->flags().stringVar(&flags->file, "file", "f", "",
                           "(Required) The state file (\"-\": standard input)");
    cmd->registerFlagFileCompletion("file");
    cmd->flags().markRequired("file");
    // The closure holds app by reference, so App must outlive the command; flags is shared, so it
    // lives as long as the closure.
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runStateValidate(app, *flags); };
    return cmd;
}

}  // namespace kova
