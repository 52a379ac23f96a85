// For this library's own files: how jq's messages reach callers.
#pragma once

#include <string_view>

#include "text/escape.h"
#include "util/error.h"

namespace jq {

// jq's messages may hold anything a filter or a document put in them; one
// line, with control characters escaped, is what the caller gets.
inline util::Error jqError(std::string_view message) {
    return util::Error(text::escapeControls(message, text::EscapeMode::line));
}

}  // namespace jq
