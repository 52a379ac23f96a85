/*
 * Turns the text of a bulk file's device-limit and enforced-mfa cells into values, refusing with a
 * message that names the column and quotes the cell.
 */
#include "cmd/user/shared/user_cells.h"

#include <charconv>
#include <string_view>

#include "cmdutil/rules/user_rules.h"
#include "text/ascii.h"

namespace kova {

util::Result<int64_t> parseDeviceLimitCell(const std::string& cell) {
    int64_t limit = 0;
    const char* end = cell.data() + cell.size();
    const auto [stop, error] = std::from_chars(cell.data(), end, limit);
    // from_chars takes only an optional minus and digits and must use the whole cell, so an empty
    // cell, a leading plus or space, and trailing text such as "5x" are all refused here.
    if (stop != end || error == std::errc::invalid_argument) {
        return util::errorf("device-limit \"{}\" is not a number", cell);
    }
    // Too many digits for any count is out of range too.
    if (error == std::errc::result_out_of_range) limit = -1;
    if (auto status = checkDeviceLimit(limit); !status.ok()) return status.error();
    return limit;
}

util::Result<bool> parseEnforcedMfaCell(const std::string& cell) {
    for (const std::string_view yes : {"true", "yes", "1"}) {
        if (text::equalFoldAscii(cell, yes)) return true;
    }
    for (const std::string_view no : {"false", "no", "0"}) {
        if (text::equalFoldAscii(cell, no)) return false;
    }
    return util::errorf("enforced-mfa \"{}\" is not true or false (yes or no, 1 or 0)", cell);
}

}  // namespace kova
