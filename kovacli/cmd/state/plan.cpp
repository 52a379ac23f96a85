// kovacli state plan: what bringing the Manager to a state file's setup
// would change, object by object, read from the Manager and sent nothing.
// The exit status tells scripts whether there is anything to do.
#include "cmdutil/state/plan.h"

#include "client/call.h"
#include "cmd/state/shared/plan_output.h"
#include "cmd/state/shared/state_file.h"
#include "cmd/state/state.h"
#include "cmdutil/json/output.h"
#include "cmdutil/paging.h"
#include "cmdutil/state/fetch.h"
#include "cmdutil/state/read_file.h"

namespace kova {
namespace {

// The exit status of a plan with changes to make.
constexpr int kChangesStatus = 2;

// How many deletes --prune makes without --max-deletes.
constexpr uint64_t kDefaultMaxDeletes = 10;

// file is the state file path, with - meaning standard input. maxDeletes caps the number of delete
// steps and is checked only after the plan is printed.
struct StatePlanFlags {
    std::string file;
    bool prune = false;
    uint64_t maxDeletes = kDefaultMaxDeletes;
    bool json = false;
};

// The file's encryption names checked against what the Manager offers.
util::Status spellEncryption(App& app, state::Setup& desired) {
    // Asks the Manager for its algorithm list and copies it into a vector for
    // state::spellEncryption. desired is passed by non-const reference, so it may be edited.
    auto offered = callAuthorized(app, &ManagerClient::ManagerListEncryptionAlgorithms, pb::Empty(),
                                  "failed to list encryption algorithms");
    if (!offered.ok()) return offered.error();
    return state::spellEncryption(
        desired, std::vector<std::string>(offered->algorithm().begin(), offered->algorithm().end()));
}

// Reads and parses the file, then fetches from the Manager only the kinds the file manages. It
// checks encryption names when the file writes any, then builds and prints the plan. No change is
// sent to the Manager.
util::Status runStatePlan(App& app, const StatePlanFlags& flags) {
    auto text = readStateFile(app, flags.file);
    if (!text.ok()) return text.error();
    const state::FileReading reading = state::readSetup(*text);
    // Any parse problem stops the run before the Manager is contacted, and the problems are
    // reported through stateFileError.
    if (!reading.problems.empty()) return stateFileError(flags.file, reading.problems);
    // A copy is taken because the encryption step below may edit it.
    state::Setup desired = *reading.setup;
    // Always uses kAllPageSize, since plan has no --page-size flag.
    auto live = state::fetchSetup(app, state::kindsToFetch(desired), kAllPageSize);
    if (!live.ok()) return live.error();
    if (state::writesEncryption(desired)) {
        if (auto status = spellEncryption(app, desired); !status.ok()) return status;
    }
    // prune decides whether objects the Manager has and the file lacks become delete steps or kept
    // entries.
    auto plan = state::makePlan(desired, *live, {.prune = flags.prune});
    if (!plan.ok()) return plan.error();
    if (flags.json) {
        printPlanJson(app.out, *plan);
    } else {
        printPlan(app.out, *plan, stateFileName(flags.file));
    }
    // The delete cap is checked after printing, so a refused plan is still shown; its error makes
    // the exit status 1.
    if (auto status = state::checkDeletes(*plan, flags.maxDeletes); !status.ok()) return status;
    // Setting successStatus to 2 makes a plan with steps exit 2 while still counting as success.
    // Kept objects on their own do not change the status.
    if (!plan->steps.empty()) app.successStatus = kChangesStatus;
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newStatePlanCmd(App& app) {
    auto flags = std::make_shared<StatePlanFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "plan", "Show what bringing the Manager to a state file would change",
        "Read the Manager's setup for the kinds a state file manages and show what bringing it to the file "
        "would change, one line per object: + to create, ~ to change (each field, old -> new), - to delete "
        "(--prune), and the objects the Manager has and the file lacks, kept unless --prune is given (service "
        "nodes are never created or deleted). Only the fields the file writes are compared, and nothing is "
        "sent. The file is checked as 'state validate' checks it. Exit status: 0 when there is nothing to "
        "change, 2 when there is, 1 on an error.");
    cmd->flags().stringVar(&flags->file, "file", "f", "",
                           "(Required) The state file (\"-\": standard input)");
    cmd->registerFlagFileCompletion("file");
    cmd->flags().markRequired("file");
    cmd->flags().boolVar(&flags->prune, "prune", "", false,
                         "Delete what the Manager has and the file lacks, in the sections the file has");
    cmd->flags().uint64Var(&flags->maxDeletes, "max-deletes", "", kDefaultMaxDeletes,
                           "Refuse a plan that deletes more than this many objects");
    addJsonFlag(*cmd, app, flags->json, "print the plan as JSON");
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runStatePlan(app, *flags); };
    return cmd;
}

}  // namespace kova
