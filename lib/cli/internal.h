// Pieces shared by the framework's own files; not for the program's code.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace cli::detail {

// Names the framework adds to the root; a program must not use them itself.
inline constexpr const char* kHelpCmd = "help";
inline constexpr const char* kCompletionCmd = "completion";
inline constexpr const char* kCompleteCmd = "__complete";

// The private state of a command that the framework itself manages.
struct CommandAccess {
    // Gives every command in the tree its -h/--help flag (once).
    static void addHelpFlags(Command& cmd);
    static bool helpRequested(const Command& cmd) { return cmd.helpRequested_; }
    static const std::vector<RunFunc>& preRuns(const Command& cmd) { return cmd.preRuns_; }
};

// Go's %q: a double-quoted string with escapes for quotes, backslashes and
// unprintable characters.
std::string quote(std::string_view text);
// Go's %q applied to one byte, as a single-quoted character: 'x'.
std::string quoteChar(unsigned char c);

// The framework's own commands (help, completion, __complete) and the
// -h/--help flags. They are added once; their run steps are bound again on
// every call so that output goes to that call's stream.
void addBuiltins(Command& root, std::ostream& out);

// --- flags ---

// True for a word the flag parser treats as a flag ("-x", "--name", not "-").
bool isFlagWord(const std::string& word);

// One flag set by a flag word. A flag without an inline value takes "true"
// when it is boolean, otherwise the next word.
struct FlagUse {
    FlagSet::Flag* flag;
    std::optional<std::string> value;
    std::string spelling;  // how messages name this use: "--name" or "'u' in -u"
};
// Splits a flag word ("--name", "--name=v", "-abc", "-uvalue", "-u=v") into
// the flags that it sets, failing on names that the set does not declare.
util::Result<std::vector<FlagUse>> splitFlagWord(const FlagSet& flags, const std::string& word);
// The flag that would take the word after this one as its value, if any.
const FlagSet::Flag* flagAwaitingValue(const FlagSet& flags, const std::string& word);
// Sets the flags found among words and returns the positional words.
util::Result<Args> parseFlags(FlagSet& flags, const Args& words);

// --- command tree ---

// Where a command line leads: the command, and the words left once its path
// is taken out. unmatched is the first non-flag word that named no
// subcommand, if the walk stopped at one, and unmatchedAt its index in rest.
struct Walk {
    Command* command;
    Args rest;
    std::optional<std::string> unmatched;
    size_t unmatchedAt = 0;
};
Walk findCommand(Command& root, const Args& args);
// The subcommands that help, suggestions and completion offer: not hidden,
// sorted by name.
std::vector<const Command*> visibleSubcommands(const Command& cmd);

// --- output ---

void printHelp(const Command& cmd, std::ostream& out);
// The usage lines of help ("kovacli user list [flags]", "kovacli user
// [command]"); each starts with the command's path.
std::vector<std::string> usageLines(const Command& cmd);
// A flag's usage text with its default when that is not the zero value.
std::string flagUsage(const FlagSet::Flag& flag);
// The hidden completion command: words are the command line after the
// program name, the last one being the word under completion.
void printCompletions(Command& root, const Args& words, std::ostream& out);

enum class Shell { bash, zsh, fish, powershell };
std::string completionScript(Shell shell, const std::string& program);

}  // namespace cli::detail
