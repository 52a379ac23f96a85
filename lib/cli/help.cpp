// Generated help, laid out like cobra's so that it looks familiar: text,
// usage lines, subcommands, flags, and a pointer to subcommand help.
#include <algorithm>
#include <ostream>

#include "cli/internal.h"

namespace cli::detail {
namespace {

// Subcommand names in the list are padded to at least this width.
constexpr size_t kMinNameWidth = 11;

// Text made only of whitespace becomes "".
std::string trimRight(const std::string& text) {
    const size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string usageSection(const Command& cmd) {
    std::string out = "Usage:\n";
    for (const std::string& line : usageLines(cmd)) out += "  " + line + "\n";
    return out;
}

// Two passes: the first finds the widest name, with 11 as the minimum, and the second pads every
// name to that width. For example, names "list" and "permissions-reset" are both padded to 17.
std::string commandsSection(const std::vector<const Command*>& commands) {
    size_t width = kMinNameWidth;
    for (const Command* cmd : commands) width = std::max(width, cmd->name().size());
    std::string out = "Available Commands:\n";
    for (const Command* cmd : commands)
        out += fmt::format("  {:<{}} {}\n", cmd->name(), width, cmd->shortText);
    return out;
}

// "  -p, --page uint64" or "      --name string"; booleans show no type.
std::string flagSpelling(const FlagSet::Flag& flag) {
    std::string out =
        flag.shorthand.empty() ? "      --" + flag.name : "  -" + flag.shorthand + ", --" + flag.name;
    if (!flag.isBool()) out += " " + flag.type;
    return out;
}

// Every spelling is padded to the widest one, followed by three spaces. trimRight removes the
// padding that is left when a flag has no usage text.
std::string flagsSection(const FlagSet& flags) {
    const std::vector<const FlagSet::Flag*> sorted = flags.sorted();
    size_t width = 0;
    for (const FlagSet::Flag* flag : sorted) width = std::max(width, flagSpelling(*flag).size());
    std::string out = "Flags:\n";
    for (const FlagSet::Flag* flag : sorted) {
        out += trimRight(fmt::format("{:<{}}   {}", flagSpelling(*flag), width, flagUsage(*flag))) + "\n";
    }
    return out;
}

}  // namespace

// A runnable command gets its parent's path followed by its use text, plus " [flags]" only if it
// has flags and the use text does not already say so. A command with visible subcommands also gets
// a "[command]" line. A command with neither gets no lines.
std::vector<std::string> usageLines(const Command& cmd) {
    std::vector<std::string> lines;
    if (cmd.run) {
        std::string line = cmd.parent() ? cmd.parent()->commandPath() + " " + cmd.use : cmd.use;
        if (!cmd.flags().sorted().empty() && line.find("[flags]") == std::string::npos) line += " [flags]";
        lines.push_back(line);
    }
    if (!visibleSubcommands(cmd).empty()) lines.push_back(cmd.commandPath() + " [command]");
    return lines;
}

// String defaults are quoted and others are not. For example, "admin" gives (default "admin"),
// while 20 gives (default 20).
std::string flagUsage(const FlagSet::Flag& flag) {
    if (flag.defaultIsZero) return flag.usage;
    const bool text = flag.type == "string";
    return flag.usage + " (default " + (text ? quote(flag.defaultValue) : flag.defaultValue) + ")";
}

// A command that neither runs nor has visible subcommands shows only its text, with no usage or
// flags.
void printHelp(const Command& cmd, std::ostream& out) {
    std::vector<std::string> sections;
    const std::string text = trimRight(cmd.longText.empty() ? cmd.shortText : cmd.longText);
    if (!text.empty()) sections.push_back(text + "\n");

    const std::vector<const Command*> subcommands = visibleSubcommands(cmd);
    const bool hasSubcommands = !subcommands.empty();
    if (cmd.run || hasSubcommands) {
        sections.push_back(usageSection(cmd));
        if (hasSubcommands) sections.push_back(commandsSection(subcommands));
        if (!cmd.flags().sorted().empty()) sections.push_back(flagsSection(cmd.flags()));
        if (hasSubcommands) {
            sections.push_back(fmt::format(
                "Use \"{} [command] --help\" for more information about a command.\n", cmd.commandPath()));
        }
    }
    // The newline goes before every section except the first, so sections are separated by a blank
    // line with none at the start or end.
    for (size_t i = 0; i < sections.size(); ++i) out << (i ? "\n" : "") << sections[i];
}

}  // namespace cli::detail
