/*
 * Reads the text behind -f for the state commands and names it in messages: "-" is read from
 * app.in in 64 KiB chunks, any other value goes through util::readRegularFile, and both are capped
 * at yaml::kMaxFileBytes. stateFileError folds a problem list into one error whose lines name the
 * file as stateFileName does.
 */
#include "cmd/state/shared/state_file.h"

#include <fmt/format.h>

#include <istream>

#include "cmdutil/escaped_print.h"
#include "util/file.h"

namespace kova {
namespace {

constexpr std::string_view kStandardInput = "-";

// Standard input to its end, refused past yaml::kMaxFileBytes as a file
// that size is.
util::Result<std::string> readStandardInput(std::istream& in) {
    std::string text;
    char buffer[64 * 1024];
    // A short last read fails the stream but still leaves gcount() bytes, so the tail is appended
    // before the loop ends.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        // Checked before appending: exactly kMaxFileBytes is accepted, and one byte more refuses
        // the input.
        if (text.size() + static_cast<std::size_t>(in.gcount()) > yaml::kMaxFileBytes) {
            return util::errorf("read standard input: larger than {} MiB", yaml::kMaxFileBytes >> 20);
        }
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // End of input sets eof and fail, which are expected; only bad() is reported as an input
    // error.
    if (in.bad()) return util::Error("read standard input: input error");
    return text;
}

}  // namespace

std::string stateFileName(const std::string& file) { return file == kStandardInput ? "<stdin>" : file; }

util::Result<std::string> readStateFile(App& app, const std::string& file) {
    if (file == kStandardInput) return readStandardInput(app.in);
    return util::readRegularFile(file, yaml::kMaxFileBytes);
}

util::Error stateFileError(const std::string& file, const yaml::Problems& problems) {
    const std::size_t count = problems.list().size();
    // The count picks the plural: "1 problem", "2 problems".
    std::string message = formatEscaped("invalid state file {}: {} problem{}", stateFileName(file), count,
                                        count == 1 ? "" : "s");
    for (const std::string& line : problems.lines(stateFileName(file))) message += "\n" + line;
    return util::Error(message);
}

}  // namespace kova
