#include "cmdutil/secret_input.h"

#include <fmt/format.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <utility>

#include "cmdutil/prompt.h"

namespace kova {
namespace {

struct SecretSource {
    StdinSecret secret;
    bool fromStdin = false;  // bound to --<flag>-stdin

    std::string stdinFlag() const { return secret.flag + "-stdin"; }
};

// "New password: " or "Retype new password: ", on standard error: standard
// output may be a pipe.
void prompt(std::string text) {
    text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// One line without its line feed (and a carriage return before it). Input
// that ends after some bytes but before a line feed still counts as a line.
util::Result<std::string> readLineOf(std::istream& in, const SecretSource& source) {
    auto read = readInputLine(in);
    if (!read.ok()) return util::errorf("--{}: error reading standard input", source.stdinFlag());
    std::string& line = read->text;
    if (read->tooLong) {
        return util::errorf("--{}: the {} read from standard input is longer than {}", source.stdinFlag(),
                            source.secret.what, kMaxInputLineText);
    }
    if (read->ended && line.empty()) {
        return util::errorf("--{}: standard input ended before the {}", source.stdinFlag(),
                            source.secret.what);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        return util::errorf("--{}: the {} read from standard input is empty", source.stdinFlag(),
                            source.secret.what);
    }
    return std::move(line);
}

// The secret's line. When in is the process's own standard input and that
// is a terminal, it is asked for and read with echo off; a new secret is
// then asked for twice, since a typo nobody saw would become it.
util::Result<std::string> readSecretLine(std::istream& in, const SecretSource& source) {
    const HiddenTyping hidden(in);
    if (hidden.atTerminal()) prompt(source.secret.what + ": ");
    auto line = readLineOf(in, source);
    if (!line.ok() || !hidden.atTerminal() || !source.secret.isNew) return line;
    prompt("Retype " + source.secret.what + ": ");
    auto again = readLineOf(in, source);
    if (!again.ok()) return again;
    if (*again != *line) {
        return util::errorf("--{}: the {}s do not match", source.stdinFlag(), source.secret.what);
    }
    return line;
}

util::Status readSecrets(cli::Command& cmd, std::istream& in, const std::vector<SecretSource>& sources) {
    for (const SecretSource& source : sources) {
        if (source.fromStdin && cmd.flags().changed(source.secret.flag)) {
            return util::errorf("--{} and --{} cannot be used together", source.secret.flag,
                                source.stdinFlag());
        }
    }
    for (const SecretSource& source : sources) {
        if (!source.fromStdin) continue;
        auto line = readSecretLine(in, source);
        if (!line.ok()) return line.error();
        if (auto set = cmd.flags().set(source.secret.flag, *line); !set.ok()) return set;
    }
    return {};
}

// before: the secret whose line comes first when both are read, if any.
std::string stdinUsage(const SecretSource& source, const SecretSource* before) {
    std::string usage = fmt::format("Read the {} from standard input (one line) instead of --{}",
                                    source.secret.what, source.secret.flag);
    if (before) {
        usage += fmt::format("; its line follows the {}'s when --{} is given too", before->secret.what,
                             before->stdinFlag());
    }
    return usage;
}

}  // namespace

void readSecretsFromStdin(cli::Command& cmd, std::istream& in, const std::vector<StdinSecret>& secrets) {
    // Complete before any flag binds to an element, so nothing moves after.
    auto sources = std::make_shared<std::vector<SecretSource>>();
    for (const StdinSecret& secret : secrets) sources->push_back({secret});
    for (size_t i = 0; i < sources->size(); ++i) {
        SecretSource& source = (*sources)[i];
        const SecretSource* before = i ? &(*sources)[i - 1] : nullptr;
        cmd.flags().boolVar(&source.fromStdin, source.stdinFlag(), "", false, stdinUsage(source, before));
    }
    cmd.addPreRun(
        [sources, &in](cli::Command& self, const cli::Args&) { return readSecrets(self, in, *sources); });
}

}  // namespace kova
