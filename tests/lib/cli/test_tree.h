// A command tree shaped like the real program's, with run steps that record
// what they received, shared by the dispatch, help and completion tests.
#pragma once

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cli_test {

// Builds a command tree for tests. kovacli has the children user (with list and create),
// user-group with no children, network (with list), version, and a hidden secret. Each leaf's run
// step appends a line to calls. list's --filter completion also records its call and offers three
// names. create's pre-run records and returns createPreRun, but only when a value has been set.
// Flag values are bound to the fields of listFlags and createFlags, so a test can read them after
// execute. Every callback captures this, so it writes into the TestTree that built it.
struct ListFlags {
    uint64_t page = 0;
    uint64_t pageSize = 0;
    std::string filter;
};

struct CreateFlags {
    std::string username;
    std::string password;
    bool admin = false;
};

struct Outcome {
    util::Status status;
    std::string out;

    // Returns an empty string on success, so a test can compare the outcome's error against a
    // single string.
    std::string error() const { return status.ok() ? "" : status.error().message(); }
};

class TestTree {
public:
    TestTree() {
        // The order in which commands are added does not matter to help, which sorts them: user is
        // added before network but listed after it.
        root = std::make_unique<cli::Command>(
            "kovacli", "User management CLI",
            "A CLI application for managing users, authentication, and related operations.");
        auto& user = root->addCommand(
            std::make_unique<cli::Command>("user", "Manage users", "Commands for managing regular users"));
        user.addCommand(newListCmd());
        user.addCommand(newCreateCmd());
        root->addCommand(std::make_unique<cli::Command>("user-group", "Manage user groups"));
        auto& network = root->addCommand(std::make_unique<cli::Command>("network", "Manage networks"));
        network.addCommand(leaf("list", "List networks"));
        root->addCommand(leaf("version", "Get version"));
        auto& secret = root->addCommand(leaf("secret", "Hidden command"));
        // A hidden command can still run, but it is left out of help and out of the manual pages.
        secret.hidden = true;
    }

    // Runs the tree against the arguments and returns the status and everything written to the
    // stream together.
    Outcome execute(const cli::Args& args) {
        std::ostringstream out;
        util::Status status = cli::execute(*root, args, out);
        return {status, out.str()};
    }

    // Splits the path on whitespace and follows findChild one word at a time, so "user create"
    // goes from the root to user and then to create. The path must name an existing command.
    cli::Command& command(const std::string& path) {
        cli::Command* cmd = root.get();
        std::istringstream words(path);
        for (std::string word; words >> word;) cmd = cmd->findChild(word);
        return *cmd;
    }

    std::unique_ptr<cli::Command> root;
    ListFlags listFlags;
    CreateFlags createFlags;
    // "run <path> [positional words]" or "preRun <path> ..." for each step.
    std::vector<std::string> calls;
    // What create's pre-run check returns; empty means it has none.
    std::optional<util::Status> createPreRun;

private:
    // Holds a copy of step, so the returned function stays valid after the caller's string has
    // gone. It always returns success.
    cli::RunFunc recorder(const std::string& step) {
        return [this, step](cli::Command& cmd, const cli::Args& args) {
            std::string call = step + " " + cmd.commandPath();
            for (const auto& arg : args) call += " " + arg;
            calls.push_back(call);
            return util::Status();
        };
    }

    // Every leaf gets a recording run step, so a test can see when dispatch reaches it.
    std::unique_ptr<cli::Command> leaf(const std::string& use, const std::string& shortText) {
        auto cmd = std::make_unique<cli::Command>(use, shortText);
        cmd->run = recorder("run");
        return cmd;
    }

    std::unique_ptr<cli::Command> newListCmd() {
        auto cmd = leaf("list", "List users");
        cmd->longText = "List users with pagination.";
        // Binding writes each default into listFlags, so page starts at 1 and pageSize at 50 even
        // if no argument sets them.
        cmd->flags().uint64Var(&listFlags.page, "page", "", 1, "Page number");
        cmd->flags().uint64Var(&listFlags.pageSize, "page-size", "", 50, "Page size");
        cmd->flags().stringVar(&listFlags.filter, "filter", "", "", "Filter by username");
        cmd->registerFlagCompletion(
            "filter", [this](cli::Command& self, const cli::Args& args, const std::string& toComplete) {
                std::string call = "complete " + self.commandPath() + " [" + toComplete + "]";
                for (const auto& arg : args) call += " " + arg;
                calls.push_back(call);
                return std::vector<cli::Candidate>{{"alice", "Alice A."}, {"albert", ""}, {"bob", "Bob B."}};
            });
        return cmd;
    }

    std::unique_ptr<cli::Command> newCreateCmd() {
        auto cmd = leaf("create", "Create a user");
        cmd->flags().stringVar(&createFlags.username, "username", "u", "", "Username for login (required)");
        cmd->flags().stringVar(&createFlags.password, "password", "p", "", "Password for login (required)");
        cmd->flags().boolVar(&createFlags.admin, "admin", "a", false, "Create an administrator");
        // Both names must already be registered as flags, so these calls come after the stringVar
        // calls above.
        cmd->flags().markRequired("username");
        cmd->flags().markRequired("password");
        // When createPreRun is unset, the pre-run neither records nor fails, so most tests see no
        // "preRun" line in calls. record is captured by value, and its always-successful Status is
        // discarded.
        cmd->addPreRun([this, record = recorder("preRun")](cli::Command& self, const cli::Args& args) {
            if (!createPreRun) return util::Status();
            (void)record(self, args);
            return *createPreRun;
        });
        return cmd;
    }
};

}  // namespace cli_test
