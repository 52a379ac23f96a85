// Answers the shell scripts' completion requests: one candidate a line
// ("value" or "value<TAB>description"), then ":<directive>".
#include <algorithm>
#include <ostream>

#include "cli/internal.h"
#include "text/escape.h"

namespace cli::detail {
namespace {

// The last line's directive bits follow the convention of cobra-built tools
// (1 error, 2 no space, 4 no file names): 4 unless the word is a file name,
// which the shell completes itself when the answer offers nothing else. The
// scripts also use the line to know the answer is whole.
constexpr int kFileCompletion = 0;
constexpr int kNoFileCompletion = 4;

using Candidates = std::vector<Candidate>;

struct Answer {
    Candidates candidates;
    bool fileNames = false;  // the word names a file
};

// A value is offered only as it is: one with a control character (a tab or
// line feed would also split the line) would have to be escaped and then
// name something else, so it is left out.
bool printable(const std::string& value) {
    return text::escapeControls(value, text::EscapeMode::line) == value;
}

void addIfMatches(Candidates& out, const std::string& prefix, Candidate candidate) {
    if (candidate.value.starts_with(prefix)) out.push_back(std::move(candidate));
}

void addSubcommands(Candidates& out, const Command& cmd, const std::string& prefix) {
    for (const Command* child : visibleSubcommands(cmd))
        addIfMatches(out, prefix, {child->name(), child->shortText});
}

// Flags not given yet; one-letter forms only once the word starts with "-".
void addFlagNames(Candidates& out, const FlagSet& flags, const std::string& prefix, bool requiredOnly) {
    for (const FlagSet::Flag* flag : flags.sorted()) {
        if (flag->changed || (requiredOnly && !flag->required)) continue;
        addIfMatches(out, prefix, {"--" + flag->name, flag->usage});
        if (!flag->shorthand.empty() && prefix.starts_with("-")) {
            addIfMatches(out, prefix, {"-" + flag->shorthand, flag->usage});
        }
    }
}

// Values from the flag's registered completion; each keeps wordPrefix, the
// "--name=" part of a word that carries the flag and its value together.
void addFlagValues(Candidates& out, Command& cmd, const FlagSet::Flag& flag, const Args& positional,
                   const std::string& wordPrefix, const std::string& partial) {
    const CompletionFunc* complete = cmd.flagCompletion(flag.name);
    if (!complete) return;
    for (Candidate candidate : (*complete)(cmd, positional, partial)) {
        if (!candidate.value.starts_with(partial)) continue;
        candidate.value = wordPrefix + candidate.value;
        out.push_back(std::move(candidate));
    }
}

// The flag named by the part of "--name=value" or "-n=value" before "=".
const FlagSet::Flag* flagBeforeEquals(const FlagSet& flags, const std::string& namePart) {
    if (namePart.starts_with("--")) return flags.find(namePart.substr(2));
    return namePart.size() == 2 ? flags.findShorthand(namePart[1]) : nullptr;
}

// The command whose subcommands may follow: the command itself until it has
// positional words; for help, the command that its words name so far.
const Command* commandForNames(Command& root, const Command& cmd, const Args& positional) {
    if (&cmd == root.findChild(kHelpCmd)) {
        const Walk topic = findCommand(root, positional);
        return topic.rest.empty() ? topic.command : nullptr;
    }
    return positional.empty() ? &cmd : nullptr;
}

Answer answer(Command& root, const Args& before, const std::string& current) {
    const Walk walk = findCommand(root, before);
    if (walk.unmatched && !walk.command->run) return {};
    Command& cmd = *walk.command;
    const bool flagsEnded = std::ranges::find(walk.rest, "--") != walk.rest.end();
    const FlagSet::Flag* awaiting =
        flagsEnded || walk.rest.empty() ? nullptr : flagAwaitingValue(cmd.flags(), walk.rest.back());
    // Errors are the user's to see when the line runs; here the flags parsed
    // up to the first error tell which ones are given already.
    Args given = walk.rest;
    if (awaiting) given.pop_back();
    const util::Result<Args> parsed = parseFlags(cmd.flags(), given);
    const Args positional = parsed.ok() ? *parsed : Args{};

    Answer out;
    if (awaiting) {
        addFlagValues(out.candidates, cmd, *awaiting, positional, "", current);
        out.fileNames = cmd.completesFileNames(awaiting->name);
        return out;
    }
    if (!flagsEnded) {
        if (current.starts_with("-") && current.find('=') != std::string::npos) {
            const std::string namePart = current.substr(0, current.find('='));
            if (const FlagSet::Flag* flag = flagBeforeEquals(cmd.flags(), namePart)) {
                addFlagValues(out.candidates, cmd, *flag, positional, namePart + "=",
                              current.substr(namePart.size() + 1));
                out.fileNames = cmd.completesFileNames(flag->name);
            }
            return out;
        }
        if (current.starts_with("-")) {
            addFlagNames(out.candidates, cmd.flags(), current, false);
            return out;
        }
    }
    if (const Command* parent = commandForNames(root, cmd, positional)) {
        addSubcommands(out.candidates, *parent, current);
    }
    if (!flagsEnded) addFlagNames(out.candidates, cmd.flags(), current, true);
    out.fileNames = cmd.argsAreFiles;
    return out;
}

}  // namespace

void printCompletions(Command& root, const Args& words, std::ostream& out) {
    Answer found;
    if (!words.empty()) found = answer(root, Args(words.begin(), words.end() - 1), words.back());
    for (const Candidate& candidate : found.candidates) {
        if (!printable(candidate.value)) continue;
        out << candidate.value;
        const std::string description = text::escapeControls(candidate.description, text::EscapeMode::line);
        if (!description.empty()) out << '\t' << description;
        out << '\n';
    }
    out << ':' << (found.fileNames ? kFileCompletion : kNoFileCompletion) << '\n';
}

}  // namespace cli::detail
