// A small program on the command framework, for checking the generated
// completion scripts in real shells. Its run steps print what they received.
#include <iostream>
#include <memory>

#include "cli/command.h"

namespace {

// Flag values are bound by pointer into these globals, so the run steps read whatever the flags
// stored there.
struct ListUserFlags {
    uint64_t page = 0;
    uint64_t pageSize = 0;
    std::string filter;
};

struct CreateUserFlags {
    std::string username;
};

ListUserFlags listUserFlags;
CreateUserFlags createUserFlags;
std::string importReport;

std::unique_ptr<cli::Command> newUserListCmd() {
    auto cmd = std::make_unique<cli::Command>("list", "List users");
    // The defaults given here are 1 and 50, not the struct's zeros. The third argument is the
    // short name, left empty when there is none.
    cmd->flags().uint64Var(&listUserFlags.page, "page", "", 1, "Page number");
    cmd->flags().uint64Var(&listUserFlags.pageSize, "page-size", "", 50, "Page size");
    cmd->flags().stringVar(&listUserFlags.filter, "filter", "", "", "Filter by username");
    // The candidates put a colon, an apostrophe and a space into values, and one has an empty
    // description, so each shell's handling of them shows in its completions.
    cmd->registerFlagCompletion("filter", [](cli::Command&, const cli::Args&, const std::string&) {
        return std::vector<cli::Candidate>{{"alice", "Alice"},
                                           {"albert", ""},
                                           {"bob", "Bob"},
                                           {"carol:admin", "Carol, administrator"},
                                           {"o'neil smith", "Owen O'Neil"}};
    });
    cmd->run = [](cli::Command&, const cli::Args&) {
        std::cout << "page " << listUserFlags.page << " size " << listUserFlags.pageSize << " filter "
                  << listUserFlags.filter << "\n";
        return util::Status();
    };
    return cmd;
}

std::unique_ptr<cli::Command> newUserCreateCmd() {
    auto cmd = std::make_unique<cli::Command>("create", "Create a user");
    // -u is the short form of --username, and markRequired has the framework demand the flag.
    cmd->flags().stringVar(&createUserFlags.username, "username", "u", "", "Username (required)");
    cmd->flags().markRequired("username");
    cmd->run = [](cli::Command&, const cli::Args&) {
        std::cout << "created " << createUserFlags.username << "\n";
        return util::Status();
    };
    return cmd;
}

// Files: its words and --report.
std::unique_ptr<cli::Command> newUserImportCmd() {
    // FILE in the name is usage text only. takesArgs lets positional words through, and
    // argsAreFiles has them completed as file paths.
    auto cmd = std::make_unique<cli::Command>("import FILE", "Import users");
    cmd->takesArgs = true;
    cmd->argsAreFiles = true;
    cmd->flags().stringVar(&importReport, "report", "", "", "Report file");
    cmd->registerFlagFileCompletion("report");
    cmd->run = [](cli::Command&, const cli::Args& args) {
        for (const auto& file : args) std::cout << "imported " << file << "\n";
        return util::Status();
    };
    return cmd;
}

std::unique_ptr<cli::Command> newRootCmd() {
    auto root = std::make_unique<cli::Command>("kovacli", "Demo CLI", "A demo of the command framework.");
    // addCommand takes ownership and returns a reference to the added child, so subcommands are
    // hung on it in place.
    auto& user = root->addCommand(std::make_unique<cli::Command>("user", "Manage users"));
    user.addCommand(newUserListCmd());
    user.addCommand(newUserCreateCmd());
    user.addCommand(newUserImportCmd());
    auto& network = root->addCommand(std::make_unique<cli::Command>("network", "Manage networks"));
    auto& listNetwork = network.addCommand(std::make_unique<cli::Command>("list", "List networks"));
    // A run step that does nothing and succeeds, so network list exits 0 with no output.
    listNetwork.run = [](cli::Command&, const cli::Args&) { return util::Status(); };
    auto& version = root->addCommand(std::make_unique<cli::Command>("version", "Get version"));
    version.run = [](cli::Command&, const cli::Args&) {
        std::cout << "demo version\n";
        return util::Status();
    };
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    auto root = newRootCmd();
    // argv + 1 leaves out the program's own name. A failed status prints its message to stderr and
    // exits 1.
    util::Status status = cli::execute(*root, cli::Args(argv + 1, argv + argc), std::cout);
    if (!status.ok()) {
        std::cerr << status.error().message() << "\n";
        return 1;
    }
    return 0;
}
