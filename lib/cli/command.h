// A small command-line framework: a tree of commands with pflag-style flags,
// generated help, a help command and shell completion. It knows nothing of
// the program that uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "util/error.h"

namespace cli {

class Command;
namespace detail {
struct CommandAccess;
}
using Args = std::vector<std::string>;

// A pre-run check or run step: receives the command and its positional words.
using RunFunc = std::function<util::Status(Command&, const Args&)>;

// One completion candidate; the description is shown where the shell can.
struct Candidate {
    std::string value;
    std::string description;
};
// Offers values for a flag; toComplete is the partial word being completed.
using CompletionFunc =
    std::function<std::vector<Candidate>(Command&, const Args&, const std::string& toComplete)>;

class FlagSet {
public:
    FlagSet();
    ~FlagSet();
    FlagSet(const FlagSet&) = delete;
    FlagSet& operator=(const FlagSet&) = delete;

    // Each declaration binds a flag to a field of the command's flag record and
    // stores the default there. shorthand is "" or one character.
    void stringVar(std::string* target, const std::string& name, const std::string& shorthand,
                   const std::string& def, const std::string& usage);
    void boolVar(bool* target, const std::string& name, const std::string& shorthand, bool def,
                 const std::string& usage);
    void int32Var(int32_t* target, const std::string& name, const std::string& shorthand, int32_t def,
                  const std::string& usage);
    void int64Var(int64_t* target, const std::string& name, const std::string& shorthand, int64_t def,
                  const std::string& usage);
    void uint32Var(uint32_t* target, const std::string& name, const std::string& shorthand, uint32_t def,
                   const std::string& usage);
    void uint64Var(uint64_t* target, const std::string& name, const std::string& shorthand, uint64_t def,
                   const std::string& usage);

    void markRequired(const std::string& name);
    // True when the flag was given on the command line (an empty value counts).
    bool changed(const std::string& name) const;
    // How many times the word "--name" was parsed: the flag with its value in
    // the next word, also where a flag before it took the word as its value.
    // Neither "--name=value" nor the shorthand counts. For checks that refuse
    // a flag typed twice as a separate word.
    int wordCount(const std::string& name) const;
    // Sets a flag as if it had been given on the command line, so that the
    // required-flag check counts it: for a value that a pre-run check takes
    // from elsewhere, such as standard input.
    util::Status set(const std::string& name, const std::string& value);

    struct Flag;
    // Declared flags sorted by name.
    std::vector<const Flag*> sorted() const;
    Flag* find(const std::string& name) const;
    Flag* findShorthand(char shorthand) const;

private:
    void add(std::unique_ptr<Flag> flag);

    std::map<std::string, std::unique_ptr<Flag>> flags_;
};

// One declared flag. set stores a command-line value in the bound field; its
// error is the reason alone ("\"abc\" is not a number"), the parser adds
// which flag it concerns.
struct FlagSet::Flag {
    std::string name;
    std::string shorthand;  // "" or one character
    std::string usage;
    std::string type;           // "string", "bool", "int32", "int64", "uint32", "uint64"
    std::string defaultValue;   // as text: "abc", "true", "50"
    bool defaultIsZero = true;  // help shows only other defaults
    bool required = false;
    bool changed = false;
    int wordCount = 0;  // see FlagSet::wordCount
    std::function<util::Status(const std::string&)> set;

    bool isBool() const { return type == "bool"; }
};

class Command {
public:
    Command(std::string use, std::string shortText, std::string longText = "");
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    std::string use;        // first word is the command's name
    std::string shortText;  // one line in the parent's list
    std::string longText;   // top of the command's own help
    bool hidden = false;    // left out of help and completion lists
    // Whether the run step takes positional words. Without, a word left over
    // is refused like an unknown command instead of being silently dropped.
    bool takesArgs = false;
    // Whether the positional words name files: completion leaves them to the
    // shell's own completion of file names.
    bool argsAreFiles = false;
    RunFunc run;  // empty for the root and groups: they print help

    // Adds a local validation step. The steps run in the order added, after
    // the flags are parsed and before the required-flag check; the first
    // failure ends the command.
    void addPreRun(RunFunc check) { preRuns_.push_back(std::move(check)); }

    FlagSet& flags() { return flags_; }
    const FlagSet& flags() const { return flags_; }
    // Offers values for the named flag when completing.
    void registerFlagCompletion(const std::string& flag, CompletionFunc fn);
    const CompletionFunc* flagCompletion(const std::string& flag) const;
    // Leaves the named flag's value to the shell's own completion of file
    // names.
    void registerFlagFileCompletion(const std::string& flag);
    bool completesFileNames(const std::string& flag) const;

    Command& addCommand(std::unique_ptr<Command> child);
    // Defers adding the children until something first looks at them (the
    // walk reaching this command, its help, completion of its subcommands),
    // so that a run builds only the part of the tree it uses.
    void addCommandsLater(std::function<void(Command&)> addChildren);
    const std::vector<std::unique_ptr<Command>>& commands() const;
    Command* parent() const { return parent_; }
    Command* findChild(const std::string& name) const;

    std::string name() const;
    std::string commandPath() const;  // "kovacli user list"

private:
    friend struct detail::CommandAccess;

    FlagSet flags_;
    std::vector<RunFunc> preRuns_;
    bool helpRequested_ = false;  // bound to the -h/--help flag that execute adds
    std::map<std::string, CompletionFunc> completions_;
    std::set<std::string> fileFlags_;
    // Built on first look, hence mutable: see addCommandsLater.
    mutable std::vector<std::unique_ptr<Command>> children_;
    mutable std::function<void(Command&)> pendingChildren_;
    Command* parent_ = nullptr;
};

// Adds the help and completion commands to the root (the names "help",
// "completion" and "__complete" are the framework's) and a -h/--help flag to
// every command, walks args to a command, parses its flags and runs it:
// help, positional-word check, pre-run check, required-flag check, run step.
// Help and completion output go to out. Errors are returned, never printed.
util::Status execute(Command& root, const Args& args, std::ostream& out);

// True when args (the words after the program's name) are a shell asking
// for completion candidates: the program may then keep its start-up quick
// and quiet, since the shell waits and shows whatever is printed.
bool isCompletionRequest(const Args& args);

}  // namespace cli
