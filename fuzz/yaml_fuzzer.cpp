// The strict YAML reader and the writer over arbitrary text. Input: the
// file's text. Every node is read with every typed read and every problem
// must lie in the text; then the strings, whole numbers and booleans read
// are written back, and what was written must read back as the same values
// without a problem.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "yaml/strict.h"

namespace {

// What was read, to be written back. Each string kept is short enough that
// its written form stays within the span a reader takes.
struct Read {
    std::set<std::string> strings;
    std::vector<int64_t> numbers;
    std::vector<bool> booleans;
};

constexpr std::size_t kMaxKeptString = 8 * 1024;

void walk(const yaml::Node& node, yaml::Problems& problems, Read& read, int depth) {
    if (depth > yaml::kMaxDepth + 1) std::abort();
    if (node.mark().line < 1 || node.mark().column < 1) std::abort();
    if (auto text = node.string(problems); text && text->size() <= kMaxKeptString) read.strings.insert(*text);
    if (auto number = node.integer(problems, std::numeric_limits<int64_t>::min(),
                                   std::numeric_limits<int64_t>::max())) {
        read.numbers.push_back(*number);
        if (node.integer(problems, *number, *number) != number) std::abort();
    }
    if (auto on = node.boolean(problems)) read.booleans.push_back(*on);
    node.strings(problems);
    if (auto items = node.items(problems)) {
        for (const yaml::Node& item : *items) walk(item, problems, read, depth + 1);
    }
    // One reader looks a key up and refuses the rest; another takes them all.
    if (auto fields = node.map(problems)) {
        fields->get("name");
        fields->finish(problems);
    }
    if (auto fields = node.map(problems)) {
        for (const auto& entry : fields->entries()) {
            if (entry.key.size() <= kMaxKeptString) read.strings.insert(entry.key);
            walk(entry.value, problems, read, depth + 1);
        }
        fields->finish(problems);
    }
}

// Every problem lies in the text: its line at most one past the last.
void checkPlaces(const yaml::Problems& problems, std::string_view text) {
    const auto lines = 2 + std::ranges::count(text, '\n');
    for (const yaml::Problem& problem : problems.list()) {
        if (problem.mark.line < 1 || problem.mark.line > lines || problem.mark.column < 1) std::abort();
        if (problem.message.empty()) std::abort();
    }
    if (problems.lines("fuzz.yaml").size() != problems.list().size()) std::abort();
}

// The values written as a document, then read back as they were.
void writeBack(const Read& read) {
    const std::vector<std::string> strings(read.strings.begin(), read.strings.end());
    yaml::Writer w;
    w.comment(strings.empty() ? "" : strings.front());
    w.list("strings", strings);
    w.beginMap("keys");
    for (const std::string& text : strings) w.field(text, text);
    w.end();
    w.beginMap("numbers");
    for (std::size_t i = 0; i < read.numbers.size(); ++i) w.field(std::to_string(i), read.numbers[i]);
    w.end();
    w.beginMap("booleans");
    for (std::size_t i = 0; i < read.booleans.size(); ++i) w.field(std::to_string(i), read.booleans[i]);
    w.end();
    auto text = w.text();
    if (!text.ok()) std::abort();  // everything read is UTF-8

    yaml::Problems problems;
    auto document = yaml::parse(*text, problems);
    if (!document) std::abort();
    auto top = document->root().map(problems);
    if (top->get("strings")->strings(problems) != strings) std::abort();
    const auto keys = top->get("keys")->map(problems)->entries();
    if (keys.size() != strings.size()) std::abort();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].key != strings[i] || keys[i].value.string(problems) != strings[i]) std::abort();
    }
    const auto numbers = top->get("numbers")->map(problems)->entries();
    const auto booleans = top->get("booleans")->map(problems)->entries();
    if (numbers.size() != read.numbers.size() || booleans.size() != read.booleans.size()) std::abort();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto number = numbers[i].value.integer(problems, std::numeric_limits<int64_t>::min(),
                                                     std::numeric_limits<int64_t>::max());
        if (number != read.numbers[i]) std::abort();
    }
    for (std::size_t i = 0; i < booleans.size(); ++i) {
        if (booleans[i].value.boolean(problems) != read.booleans[i]) std::abort();
    }
    top->finish(problems);
    if (!problems.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    yaml::Problems problems;
    auto document = yaml::parse(text, problems);
    // A refusal says why; a document parsed has no problem yet.
    if (document.has_value() == !problems.empty()) std::abort();
    if (!document) {
        checkPlaces(problems, text);
        return 0;
    }
    Read read;
    walk(document->root(), problems, read, 0);
    checkPlaces(problems, text);
    writeBack(read);
    return 0;
}
