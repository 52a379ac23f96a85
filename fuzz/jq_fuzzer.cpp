// A few fixed jq filters over arbitrary document text, as the --jq option
// hands the wrapper a reply's JSON. tojson's output read back by tojson
// must come out the same: the wrapper gives jq's text unchanged.
//
// libjq 1.6's parser leaks a value on some malformed documents (a value
// straight after another, without a separator), which nothing outside it
// can free. Leaks are looked for where the document is JSON by another
// parser's word; elsewhere only the other findings count. The document is
// parsed on this thread, the one the disabler covers, before the filter's
// own thread runs it. (A filter's stack, which looks like a leak while the
// filter lives, is suppressed in jq.supp.)
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jq/filter.h"

namespace {

jq::Filter compiled(std::string_view expression) {
    auto filter = jq::Filter::compile(expression);
    if (!filter.ok()) std::abort();
    return std::move(*filter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<jq::Filter> filters = [] {
        std::vector<jq::Filter> all;
        for (const char* expression :
             {".", ".[]?", "..|strings", "[paths]", "[.[]?|tostring]|@csv", "tostream"}) {
            all.push_back(compiled(expression));
        }
        return all;
    }();
    static jq::Filter toJson = compiled("tojson");

    const std::string_view json(reinterpret_cast<const char*>(data), size);
    std::optional<__lsan::ScopedDisabler> upstreamLeaks;
    // That parser takes a NUL byte for the end of the text; JSON has none.
    if (json.find('\0') != std::string_view::npos || !nlohmann::json::accept(json)) upstreamLeaks.emplace();
    for (jq::Filter& filter : filters) {
        (void)filter.run(json, [](std::string_view) {});
    }

    std::vector<std::string> texts;
    if (!toJson.run(json, [&](std::string_view text) { texts.emplace_back(text); }).ok()) return 0;
    if (texts.size() != 1) std::abort();
    std::vector<std::string> again;
    if (!toJson.run(texts[0], [&](std::string_view text) { again.emplace_back(text); }).ok()) std::abort();
    if (again != texts) std::abort();
    return 0;
}
