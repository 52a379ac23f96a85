/*
 * Round-trip tests. A list of hard strings is written with Writer as values, list items and keys,
 * then read back, first by parse() and then by PyYAML through an external script. Each string must
 * come back unchanged in every place. The script gets the YAML file and a JSON array of the same
 * strings, and its exit status decides the second test.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "util/json_string.h"
#include "yaml/strict.h"

namespace yaml {
namespace {

// Names and values a file may have to hold, as keys, values and list items.
// Text that is not UTF-8 is not among them: YAML cannot hold it, and the
// writer refuses it (write_test.cpp).
std::vector<std::string> hostileStrings() {
    std::vector<std::string> strings = {
        "",
        "no",
        "No",
        "on",
        "off",
        "y",
        "n",
        "yes",
        "true",
        "False",
        "null",
        "NULL",
        "~",
        "<<",
        "=",
        "0755",
        "0x1F",
        "0o17",
        "1_000",
        "1e3",
        "1.0",
        ".5",
        "+1",
        "-1",
        "12:30",
        "1:2:3",
        "2026-01-02",
        "2026-01-02 10:00:00",
        ".inf",
        "-.inf",
        ".nan",
        " lead",
        "trail ",
        " ",
        "-",
        "- item",
        "-x",
        "?",
        ":",
        ": x",
        "a: b",
        "a:",
        "a #b",
        "#x",
        "[a]",
        "{a: b}",
        "*a",
        "&a",
        "!a",
        "!!str",
        "|",
        ">",
        "%x",
        "@x",
        "`x",
        "'single'",
        "\"double\"",
        "back\\slash",
        "a b",
        "a:b",
        "a,b",
        "\ttab",
        "tab\there",
        "line\nfeed",
        "cr\r\nlf",
        "\r",
        std::string("nul\0byte", 8),
        std::string(1, '\0'),
        "\x01\x1f\x7f",
        "\xe5\x90\x8d\xe5\x89\x8d",
        "\xc3\xa9mile",
        "emoji \xf0\x9f\x98\x80",
        "\xc2\x85nel",
        "\xc2\xa0nbsp",
        "\xe2\x80\xa8ls",
        "\xe2\x80\xaertl",
        "\xe2\x80\x8bzw",
        "\xef\xbb\xbf"
        "bom",
        "\xef\xbf\xbe",
        "\xef\xbf\xbd",
        "---",
        "...",
        "--- x",
        "%YAML 1.2",
    };
    // A 100 KiB value, inside the 256 KiB span bound, and 16 KiB that cycles through the codes 0
    // to 31, 512 times over.
    strings.push_back(std::string(100 * 1024, 'x'));
    std::string controls;
    for (int i = 0; i < 16 * 1024; ++i) controls += static_cast<char>(i % 32);
    strings.push_back(controls);
    return strings;
}

// Each string as a value (values.case-<i>), a list item (items[i]) and a key
// (keys.<string>: case-<i>).
std::string writeAll(const std::vector<std::string>& strings) {
    // The strings are also the keys of one mapping, so they must all differ; a repeat would be
    // reported as a repeated key and fail the read. The 100 KiB string is past 1024 characters and
    // so is written as an explicit key.
    Writer w;
    w.beginMap("values");
    for (std::size_t i = 0; i < strings.size(); ++i) w.field("case-" + std::to_string(i), strings[i]);
    w.end();
    w.list("items", strings);
    w.beginMap("keys");
    for (std::size_t i = 0; i < strings.size(); ++i) w.field(strings[i], "case-" + std::to_string(i));
    w.end();
    auto text = w.text();
    EXPECT_TRUE(text.ok());
    return *text;
}

TEST(RoundTripTest, ThisReaderReadsBackEveryStringWritten) {
    const std::vector<std::string> strings = hostileStrings();
    Problems problems;
    auto document = parse(writeAll(strings), problems);
    // The message is built only when the assertion fails, so front() is read only when parse()
    // reported something.
    ASSERT_TRUE(document) << problems.lines("written").front();
    auto top = document->root().map(problems);
    ASSERT_TRUE(top);
    auto values = top->get("values")->map(problems);
    auto keys = top->get("keys")->map(problems)->entries();
    // Items are compared as a whole list. Keys are compared by position, since entries() keeps the
    // order in which they were written.
    EXPECT_EQ(top->get("items")->strings(problems), strings);
    ASSERT_EQ(keys.size(), strings.size());
    for (std::size_t i = 0; i < strings.size(); ++i) {
        EXPECT_EQ(values->get("case-" + std::to_string(i))->string(problems), strings[i]) << i;
        EXPECT_EQ(keys[i].key, strings[i]) << i;
    }
    // finish() reports any key left unread. The keys mapping is read through entries() alone and
    // is not finished.
    values->finish(problems);
    top->finish(problems);
    EXPECT_TRUE(problems.empty());
}

// PyYAML is a YAML 1.1 reader: it reads no, on, 0755, 12:30 and 2026-01-02
// as a boolean, numbers and a date unless they are quoted. Skipped where
// python3-yaml is not installed.
TEST(RoundTripTest, PyYamlReadsBackEveryStringWritten) {
    const std::vector<std::string> strings = hostileStrings();
    const std::string dir = ::testing::TempDir();
    const std::string yamlPath = dir + "/yaml_round_trip.yaml";
    const std::string jsonPath = dir + "/yaml_round_trip.json";
    std::ofstream(yamlPath) << writeAll(strings);
    std::string json = "[";
    // The comma goes before every element but the first: with only "[" written, the size is 1.
    for (const std::string& text : strings) json += (json.size() > 1 ? "," : "") + util::jsonString(text);
    std::ofstream(jsonPath) << json << "]";

    // PYYAML_READS_SCRIPT is a string literal joined to the rest by adjacent-literal
    // concatenation, and the two paths go to the shell in single quotes.
    const std::string command = "python3 " PYYAML_READS_SCRIPT " '" + yamlPath + "' '" + jsonPath + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // std::system runs the command through the shell, which exits 127 when it cannot find python3.
    // Status 77 is taken to mean python3-yaml is missing, and only 0 passes.
    if (WEXITSTATUS(status) == 127) GTEST_SKIP() << "python3 is not installed";
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "python3-yaml is not installed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "PyYAML read another value; see its lines above";
}

}  // namespace
}  // namespace yaml
