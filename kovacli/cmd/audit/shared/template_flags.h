// What create-template and update-template share: the saved filters as
// flags, their pre-run check (the name rule included) and the template
// message they make.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "client/app.h"
#include "cmd/audit/shared/filters.h"
#include "util/error.h"

namespace kova {

struct TemplateFlags {
    std::string templateName;
    std::string username;
    FilterListFlags lists;
    TimeSpanFlags span;
};

struct TemplateFlagUsage {
    std::string_view name;
    std::string_view timespan;
};

// --name/-n, --username, the three lists and the time span, in that order.
void addTemplateFlags(cli::Command& cmd, TemplateFlags& flags, const TemplateFlagUsage& usage);

// 2 to 16 characters, each a Han character, an ASCII letter or digit, or one
// of ! @ $ _ . -; an empty name is refused first.
util::Status checkTemplateName(std::string_view name);

enum class TemplateEdit { create, update };

// The pre-run check: repeated list flags, the name (an update checks only a
// new, non-empty one), the time span, times given together (update), explicit
// times only with "selfDefine", the filter words.
util::Status checkTemplateFlags(const cli::FlagSet& given, const TemplateFlags& flags, TemplateEdit edit);

// The template as the flags describe it; id and type left empty.
pb::Audit::Template::Info templateInfo(const TemplateFlags& flags);

}  // namespace kova
