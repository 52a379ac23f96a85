// The command tree, the walk from the root to the command a line names, and
// dispatch: help, positional words, pre-run check, required flags, run step.
#include <algorithm>
#include <cctype>
#include <ostream>

#include "cli/internal.h"

namespace cli {

// The command's name is the first word of the use line, as name() reads it.
Command::Command(std::string useLine, std::string shortHelp, std::string longHelp)
    : use(std::move(useLine)), shortText(std::move(shortHelp)), longText(std::move(longHelp)) {}

Command::~Command() = default;

void Command::registerFlagCompletion(const std::string& flag, CompletionFunc fn) {
    // A second registration for the same flag replaces the first.
    completions_[flag] = std::move(fn);
}

const CompletionFunc* Command::flagCompletion(const std::string& flag) const {
    auto it = completions_.find(flag);
    // Returns nullptr when no completion is registered for the flag.
    return it == completions_.end() ? nullptr : &it->second;
}

void Command::registerFlagFileCompletion(const std::string& flag) { fileFlags_.insert(flag); }

bool Command::completesFileNames(const std::string& flag) const { return fileFlags_.contains(flag); }

Command& Command::addCommand(std::unique_ptr<Command> child) {
    // Builds the deferred children first, so a child added now comes after them, in the same order
    // as if they had been added earlier.
    commands();  // the deferred children come first, as if added before
    child->parent_ = this;
    children_.push_back(std::move(child));
    // Returns the added child, so callers can go on configuring it.
    return *children_.back();
}

void Command::addCommandsLater(std::function<void(Command&)> addChildren) {
    if (!pendingChildren_) {
        pendingChildren_ = std::move(addChildren);
        return;
    }
    // Later callbacks are chained after the earlier ones, so deferred children are added in
    // registration order.
    pendingChildren_ = [first = std::move(pendingChildren_), then = std::move(addChildren)](Command& cmd) {
        first(cmd);
        then(cmd);
    };
}

// Although declared const, this builds the deferred children on first use, through the const_cast
// below; until then children_ holds only the directly added ones.
const std::vector<std::unique_ptr<Command>>& Command::commands() const {
    if (pendingChildren_) {
        // Taken out first: the adding calls addCommand, which looks here again.
        auto addChildren = std::move(pendingChildren_);
        // Clearing before the call keeps the addCommand calls inside addChildren from running the
        // same callback again through commands().
        pendingChildren_ = nullptr;
        addChildren(const_cast<Command&>(*this));
    }
    return children_;
}

Command* Command::findChild(const std::string& name) const {
    for (const auto& child : commands()) {
        // The comparison is exact and case-sensitive; the first child with that name wins.
        if (child->name() == name) return child.get();
    }
    return nullptr;
}

// With no space in the use line, the whole line is the name.
std::string Command::name() const { return use.substr(0, use.find(' ')); }

// Joins the names from the root down, for example "kovacli user list".
std::string Command::commandPath() const { return parent_ ? parent_->commandPath() + " " + name() : name(); }

namespace detail {

void CommandAccess::addHelpFlags(Command& cmd) {
    FlagSet& flags = cmd.flags();
    // A command that already defines its own help flag keeps it.
    if (!flags.find("help")) {
        // A command may have claimed -h for something else; --help stays.
        const std::string shorthand = flags.findShorthand('h') ? "" : "h";
        flags.boolVar(&cmd.helpRequested_, "help", shorthand, false, "help for " + cmd.name());
    }
    if (cmd.pendingChildren_) {
        // The children get theirs when they are added; the tree stays unbuilt.
        cmd.addCommandsLater([](Command& parent) {
            for (const auto& child : parent.children_) addHelpFlags(*child);
        });
        return;
    }
    for (const auto& child : cmd.children_) addHelpFlags(*child);
}

// The first pass follows subcommand names from the root and marks the words it consumed. The
// second pass collects every other word, in order, into rest, including flags, "--" and anything
// after a stray word. For example, if -o on user awaits a value, "user -o json lsit x" reaches
// user with rest ["-o","json","lsit","x"], unmatched "lsit" and unmatchedAt 2.
Walk findCommand(Command& root, const Args& args) {
    Command* cmd = &root;
    std::vector<bool> isPath(args.size(), false);
    std::optional<size_t> unmatchedIndex;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // Words after "--" are never taken as subcommands.
        if (word == "--") break;
        if (isFlagWord(word)) {
            // A flag of the command reached so far may take the next word.
            if (flagAwaitingValue(cmd->flags(), word)) ++i;
            continue;
        }
        // Only the flags of the command reached so far are known here, so a later subcommand's
        // value-taking flag placed before that subcommand's name would have its value read as a
        // word.
        Command* child = cmd->findChild(word);
        if (!child) {
            unmatchedIndex = i;
            break;
        }
        isPath[i] = true;
        cmd = child;
    }
    Walk walk{cmd, {}, std::nullopt};
    for (size_t i = 0; i < args.size(); ++i) {
        if (isPath[i]) continue;
        if (i == unmatchedIndex) {
            walk.unmatched = args[i];
            // unmatchedAt indexes rest, not args, since the path words are dropped from rest.
            walk.unmatchedAt = walk.rest.size();
        }
        walk.rest.push_back(args[i]);
    }
    return walk;
}

std::vector<const Command*> visibleSubcommands(const Command& cmd) {
    std::vector<const Command*> out;
    for (const auto& child : cmd.commands()) {
        if (!child->hidden) out.push_back(child.get());
    }
    // Sorted by name, so help listings and suggestions come out in a stable order.
    std::ranges::sort(out, {}, &Command::name);
    return out;
}

}  // namespace detail

namespace {

using detail::quote;

std::string lower(std::string text) {
    // The cast to unsigned char keeps tolower defined for bytes above 127; only ASCII letters
    // change.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Levenshtein distance kept in a single row. diagonal holds the previous row's value at j-1 before
// it is overwritten. For example, "lsit" against "list" gives 2, since a swap of two letters
// counts as two substitutions.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Subcommands within two edits of the word, or that start with it, ignoring
// case.
std::vector<std::string> suggestionsFor(const Command& cmd, const std::string& word) {
    const std::string typed = lower(word);
    std::vector<std::string> names;
    for (const Command* child : detail::visibleSubcommands(cmd)) {
        const std::string name = lower(child->name());
        // For an empty word the distance equals the name's length, so only names of up to two
        // characters match; the prefix test is skipped for an empty word, since every name starts
        // with it.
        if (editDistance(typed, name) <= 2 || (!typed.empty() && name.starts_with(typed))) {
            names.push_back(child->name());
        }
    }
    return names;
}

util::Error unknownCommand(const Command& parent, const std::string& word) {
    std::string message = fmt::format("unknown command {} for {}", quote(word), quote(parent.commandPath()));
    const std::vector<std::string> suggestions = suggestionsFor(parent, word);
    if (!suggestions.empty()) {
        message += "\n\nDid you mean this?\n";
        // Each suggestion is on its own tab-indented line; printStderrLine keeps tabs and line
        // feeds, so the list prints as lines.
        for (const std::string& name : suggestions) message += "\t" + name + "\n";
    }
    return util::Error(message);
}

// A word that names no subcommand of a command without a run step: a
// mistyped subcommand, never a request for help. A bad flag before it is
// reported first, as an unknown flag leaves its value behind as such a word.
util::Error strayWord(Command& cmd, const detail::Walk& walk) {
    // Only the words before the stray one are parsed. An unknown flag is then reported ahead of
    // its orphaned value, which would otherwise be blamed as an unknown command.
    const Args before(walk.rest.begin(), walk.rest.begin() + static_cast<std::ptrdiff_t>(walk.unmatchedAt));
    if (auto flags = detail::parseFlags(cmd.flags(), before); !flags.ok()) return flags.error();
    return unknownCommand(cmd, *walk.unmatched);
}

util::Status checkRequiredFlags(const FlagSet& flags) {
    std::vector<std::string> missing;
    for (const FlagSet::Flag* flag : flags.sorted()) {
        // Collects every missing flag in the set's sorted order, so one error names them all
        // rather than only the first.
        if (flag->required && !flag->changed) missing.push_back(quote(flag->name));
    }
    if (missing.empty()) return {};
    return util::errorf("required flag(s) {} not set", fmt::join(missing, ", "));
}

util::Status printHelpTopic(Command& root, const Args& topic, std::ostream& out) {
    const detail::Walk walk = detail::findCommand(root, topic);
    // The unknown-topic notice appears only when not even the first word matched; "help user
    // bogus" prints user's help with no notice.
    if (walk.command == &root && walk.unmatched) {
        out << "Unknown help topic " << quote(*walk.unmatched) << "\n";
    }
    // Help is always printed and the status is always success, even for an unknown topic.
    detail::printHelp(*walk.command, out);
    return {};
}

Command& ensureChild(Command& parent, const std::string& use, const std::string& shortText,
                     const std::string& longText) {
    const std::string name = use.substr(0, use.find(' '));
    // A child of that name that already exists is returned unchanged, with its texts and run step
    // kept, so a program can define its own version before execute.
    if (Command* existing = parent.findChild(name)) return *existing;
    return parent.addCommand(std::make_unique<Command>(use, shortText, longText));
}

std::string completionLong(const std::string& shell, const std::string& program, const std::string& loading) {
    // The placeholders are numbered because the arguments come in a different order than they
    // appear in the text.
    return fmt::format(
        "Generate the autocompletion script for {0} for the {1} shell.\n\n"
        "To load completions in your current shell session:\n\n\t{2}\n",
        program, shell, loading);
}

}  // namespace

namespace detail {

// The run closures capture root and out by reference, so both must outlive the command tree.
// Calling this again finds the existing built-ins and only reassigns their run steps.
void addBuiltins(Command& root, std::ostream& out) {
    const std::string program = root.name();
    Command& help = ensureChild(root, std::string(detail::kHelpCmd) + " [command]", "Help about any command",
                                "Help provides help for any command in the application.\nSimply type " +
                                    program + " help [path to command] for full details.");
    help.run = [&root, &out](Command&, const Args& topic) { return printHelpTopic(root, topic, out); };
    help.takesArgs = true;

    Command& completion = ensureChild(
        root, detail::kCompletionCmd, "Generate the autocompletion script for the specified shell",
        "Generate the autocompletion script for " + program +
            " for the specified shell.\nSee each sub-command's help for details on how to use the generated script.");
    const struct {
        const char* name;
        detail::Shell shell;
        std::string loading;
    } shells[] = {
        {"bash", detail::Shell::bash, "source <(" + program + " completion bash)"},
        {"zsh", detail::Shell::zsh, "source <(" + program + " completion zsh)"},
        {"fish", detail::Shell::fish, program + " completion fish | source"},
        {"powershell", detail::Shell::powershell,
         program + " completion powershell | Out-String | Invoke-Expression"},
    };
    for (const auto& entry : shells) {
        Command& cmd = ensureChild(completion, entry.name,
                                   std::string("Generate the autocompletion script for ") + entry.name,
                                   completionLong(entry.name, program, entry.loading));
        // Shell and program are captured by value, since the entry table goes away when this
        // function returns.
        cmd.run = [shell = entry.shell, program, &out](Command&, const Args&) {
            out << detail::completionScript(shell, program);
            return util::Status();
        };
    }

    Command& complete = ensureChild(root, detail::kCompleteCmd, "Request shell completion choices", "");
    // Hidden from help listings and suggestions, since shells call it on their own.
    complete.hidden = true;
    complete.takesArgs = true;
    complete.run = [&root, &out](Command&, const Args& words) {
        detail::printCompletions(root, words, out);
        return util::Status();
    };

    // Added last, so the built-in commands get help flags too.
    detail::CommandAccess::addHelpFlags(root);
}

}  // namespace detail

// The steps run in a fixed order: build the built-ins, walk to the command, parse its flags, offer
// help, check positional words, run the pre-run checks, check required flags, and finally run the
// command. Each failure ends the run with its error.
util::Status execute(Command& root, const Args& args, std::ostream& out) {
    detail::addBuiltins(root, out);
    const detail::Walk walk = detail::findCommand(root, args);
    Command& cmd = *walk.command;
    // A stray first word is refused before any flag is parsed, unless the root has its own run
    // step to take it.
    if (&cmd == &root && walk.unmatched && !root.run) return unknownCommand(root, *walk.unmatched);
    // The completion request carries a half-typed line: its words are not
    // ours to parse.
    if (&cmd == root.findChild(detail::kCompleteCmd)) return cmd.run(cmd, walk.rest);

    // A command without a run step has no use for positional words, so a stray word means a
    // mistyped subcommand.
    if (walk.unmatched && !cmd.run) return strayWord(cmd, walk);

    util::Result<Args> positional = detail::parseFlags(cmd.flags(), walk.rest);
    if (!positional.ok()) return positional.error();
    // Help wins over everything after flag parsing, so --help works even when required flags are
    // missing.
    if (detail::CommandAccess::helpRequested(cmd) || !cmd.run) {
        detail::printHelp(cmd, out);
        return {};
    }
    // A dropped word would run a different command than the one typed.
    if (!cmd.takesArgs && !positional->empty()) return unknownCommand(cmd, positional->front());
    // The pre-run checks run in order, and the first failure stops the run.
    for (const RunFunc& check : detail::CommandAccess::preRuns(cmd)) {
        if (util::Status status = check(cmd, *positional); !status.ok()) return status;
    }
    // Required flags are checked after the pre-run checks and only when the command will actually
    // run.
    if (util::Status status = checkRequiredFlags(cmd.flags()); !status.ok()) return status;
    return cmd.run(cmd, *positional);
}

// Only the first word counts, so a complete word further along the line is not a completion
// request.
bool isCompletionRequest(const Args& args) { return !args.empty() && args.front() == detail::kCompleteCmd; }

}  // namespace cli
