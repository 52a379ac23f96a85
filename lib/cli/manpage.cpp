// Roff output: every text from the program goes through roffText, so no
// line of it can start a request and its hyphens and backslashes print as
// typed.
#include "cli/manpage.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <sstream>

#include "cli/internal.h"
#include "util/file.h"

namespace cli {
namespace {

// One line of text: backslashes and hyphens escaped (a plain "-" may print
// as a hyphen sign, which breaks copying a flag); a leading "." or "'" made
// plain text instead of a request.
std::string roffText(std::string_view line) {
    std::string out;
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out = "\\&";
    for (char c : line) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

std::string rtrim(std::string_view text) {
    const size_t end = text.find_last_not_of(" \t\r");
    return std::string(end == std::string_view::npos ? "" : text.substr(0, end + 1));
}

// Free text keeps its line breaks; blank lines start new paragraphs.
std::string roffBlock(const std::string& text) {
    std::vector<std::vector<std::string>> paragraphs(1);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = rtrim(line);
        if (!line.empty()) {
            paragraphs.back().push_back(roffText(line));
        } else if (!paragraphs.back().empty()) {
            paragraphs.emplace_back();
        }
    }
    if (paragraphs.back().empty()) paragraphs.pop_back();
    if (paragraphs.empty()) return "";
    std::vector<std::string> blocks;
    for (const auto& paragraph : paragraphs)
        blocks.push_back(fmt::format("{}", fmt::join(paragraph, "\n.br\n")));
    return fmt::format("{}\n", fmt::join(blocks, "\n.PP\n"));
}

std::string pageName(const Command& cmd) {
    std::string name = cmd.commandPath();
    std::ranges::replace(name, ' ', '-');
    return name;
}

std::string pageRef(const Command& cmd, const ManHeader& header) {
    return fmt::format("\\fB{}\\fR({})", roffText(pageName(cmd)), header.section);
}

// A macro argument: roff text inside double quotes.
std::string quotedArg(const std::string& text) {
    std::string out = roffText(text);
    for (size_t at = 0; (at = out.find('"', at)) != std::string::npos; at += 4) out.replace(at, 1, "\\(dq");
    return "\"" + out + "\"";
}

std::string upper(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

void writeSynopsis(const Command& cmd, std::ostream& out) {
    const std::string path = cmd.commandPath();
    std::vector<std::string> lines;
    for (const std::string& line : detail::usageLines(cmd)) {
        lines.push_back("\\fB" + roffText(path) + "\\fR" + roffText(line.substr(path.size())));
    }
    if (lines.empty()) return;
    out << ".SH SYNOPSIS\n" << fmt::format("{}", fmt::join(lines, "\n.br\n")) << "\n";
}

// "-p, --page uint64" with names in bold and the type in italics.
std::string flagTag(const FlagSet::Flag& flag) {
    std::string tag = "\\fB\\-\\-" + roffText(flag.name) + "\\fR";
    if (!flag.shorthand.empty()) tag = "\\fB\\-" + roffText(flag.shorthand) + "\\fR, " + tag;
    if (!flag.isBool()) tag += " \\fI" + roffText(flag.type) + "\\fR";
    return tag;
}

void writeOptions(const Command& cmd, std::ostream& out) {
    const std::vector<const FlagSet::Flag*> flags = cmd.flags().sorted();
    if (flags.empty()) return;
    out << ".SH OPTIONS\n";
    for (const FlagSet::Flag* flag : flags) {
        out << ".TP\n" << flagTag(*flag) << "\n" << roffBlock(detail::flagUsage(*flag));
    }
}

void writeSeeAlso(const Command& cmd, const ManHeader& header, std::ostream& out) {
    std::vector<std::string> refs;
    if (cmd.parent()) refs.push_back(pageRef(*cmd.parent(), header));
    for (const Command* child : detail::visibleSubcommands(cmd)) refs.push_back(pageRef(*child, header));
    if (refs.empty()) return;
    out << ".SH SEE ALSO\n" << fmt::format("{}", fmt::join(refs, ",\n")) << "\n";
}

std::string manPage(const Command& cmd, const ManHeader& header) {
    std::ostringstream out;
    out << ".TH " << quotedArg(upper(pageName(cmd))) << " " << quotedArg(header.section) << " \"\" "
        << quotedArg(header.source) << " " << quotedArg(header.manual) << "\n";
    // Flag names must not be hyphenated or stretched.
    out << ".nh\n.ad l\n";
    out << ".SH NAME\n" << roffText(pageName(cmd));
    if (!cmd.shortText.empty()) out << " \\- " << roffText(cmd.shortText);
    out << "\n";
    writeSynopsis(cmd, out);
    const std::string description = roffBlock(cmd.longText.empty() ? cmd.shortText : cmd.longText);
    if (!description.empty()) out << ".SH DESCRIPTION\n" << description;
    writeOptions(cmd, out);
    writeSeeAlso(cmd, header, out);
    return out.str();
}

util::Status writeTree(const Command& cmd, const std::string& dir, const ManHeader& header) {
    const std::string path = dir + "/" + pageName(cmd) + "." + header.section;
    if (auto status = util::writeFile(path, manPage(cmd, header), 0644); !status.ok()) return status;
    for (const Command* child : detail::visibleSubcommands(cmd)) {
        if (auto status = writeTree(*child, dir, header); !status.ok()) return status;
    }
    return {};
}

}  // namespace

util::Status writeManPages(Command& root, const std::string& dir, const ManHeader& header) {
    // The builtins' run steps need a stream; nothing runs here, and execute
    // binds them to its own stream again.
    static std::ostream discard(nullptr);
    detail::addBuiltins(root, discard);
    if (auto status = util::makeDirs(dir, 0755); !status.ok()) return status;
    return writeTree(root, dir, header);
}

}  // namespace cli
