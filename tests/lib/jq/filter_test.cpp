/*
 * Tests jq::Filter. compile turns an expression into a filter that can be run many times, or
 * returns jq's error message. run parses one JSON document and passes each result to a callback,
 * then returns a Status. The local run helpers flatten this into the results followed by "ok" or
 * "error: ...", so each case is a single vector comparison. The cases cover formatting (strings
 * come out raw, anything else as compact JSON), results kept before a failure, input with no
 * further documents, the user's own definitions shadowing built-ins, debug and stderr messages
 * sent to a compile-time callback, million-level nesting, parse errors, text that is not
 * NUL-terminated, reuse of one filter, and moves.
 */
#include "jq/filter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace jq {
namespace {

// Each result, then "ok" or "error: <why>".
std::vector<std::string> run(Filter& filter, std::string_view json) {
    std::vector<std::string> got;
    // Each result is turned into a std::string, so the vector owns its text.
    const util::Status status = filter.run(json, [&](std::string_view result) { got.emplace_back(result); });
    got.push_back(status.ok() ? "ok" : "error: " + status.error().message());
    return got;
}

std::vector<std::string> run(std::string_view expression, std::string_view json) {
    auto filter = Filter::compile(expression);
    // A compile failure yields just one "compile error: ..." entry, which sets it apart from an
    // error during a run.
    if (!filter.ok()) return {"compile error: " + filter.error().message()};
    return run(*filter, json);
}

TEST(FilterTest, ACompileErrorIsJqsFirstMessageOnOneLine) {
    struct Case {
        std::string expression;
        std::string want;
    };
    const Case cases[] = {
        {"`",
         "syntax error, unexpected INVALID_CHARACTER, expecting $end (Unix shell quoting issues?) at <top-level>, "
         "line 1"},
        {".a |", "syntax error, unexpected $end (Unix shell quoting issues?) at <top-level>, line 1"},
        {".a |\n| .b", "syntax error, unexpected '|' (Unix shell quoting issues?) at <top-level>, line 2"},
        {"foo | bar", "foo/0 is not defined at <top-level>, line 1"},
        {"$x", "$x is not defined at <top-level>, line 1"},
        // Modules are not looked for.
        {"import \"m\" as m; .", "module not found: m"},
        {"include \"m\"; .", "module not found: m"},
        {std::string(".a\0.b", 5), "the filter holds a NUL byte"},
    };
    for (const Case& c : cases) {
        auto filter = Filter::compile(c.expression);
        ASSERT_FALSE(filter.ok()) << c.expression;
        EXPECT_EQ(filter.error().message(), c.want) << c.expression;
    }
}

struct Case {
    std::string expression;
    std::string json;
    std::vector<std::string> want;
};

TEST(FilterTest, StringsComeRawAndEverythingElseAsCompactJson) {
    // A top-level string prints raw, with a real newline or NUL inside it. The same string inside
    // an array stays JSON-escaped as "a\nb". A filter that yields nothing leaves just "ok". @csv
    // doubles any inner quotes. halt ends the run successfully after the 1.
    const Case cases[] = {
        {".networks[].id", R"({"networks":[{"id":"n1"},{"id":"n2"}]})", {"n1", "n2", "ok"}},
        {".", R"({ "a" : [1, 2.5, null, true] })", {R"({"a":[1,2.5,null,true]})", "ok"}},
        {".[]",
         R"([1, "two", null, false, {"x": "y"}])",
         {"1", "two", "null", "false", R"({"x":"y"})", "ok"}},
        {".a", R"({"a":"line\nfeed é"})", {"line\nfeed é", "ok"}},
        {".a", R"({"a":"nul\u0000inside"})", {std::string("nul\0inside", 10), "ok"}},
        {".", R"(["a\nb"])", {R"(["a\nb"])", "ok"}},
        {".a", "{}", {"null", "ok"}},
        {".[]", "[]", {"ok"}},
        {"empty", "1", {"ok"}},
        {".[] | [.name, .n] | @csv",
         R"([{"name":"a,b","n":1},{"name":"say \"hi\"","n":2}])",
         {R"("a,b",1)", R"("say ""hi""",2)", "ok"}},
        {"@csv", R"([[1]])", {"error: array ([1]) is not valid in a csv row"}},
        {"1, halt, 2", "null", {"1", "ok"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.expression, c.json), c.want) << c.expression << " on " << c.json;
    }
}

TEST(FilterTest, AFailingFilterKeepsTheResultsBeforeIt) {
    // Results emitted before a failure are kept. A newline inside an error message appears as
    // \x0a, and a message that is not a string is printed as JSON followed by " (not a string)".
    const Case cases[] = {
        {".a.b", R"({"a":1})", {R"(error: Cannot index number with string "b")"}},
        {".[] | .x", R"([{"x":1},2,{"x":3}])", {"1", R"(error: Cannot index number with string "x")"}},
        {"1, error(\"x\"), 2", "null", {"1", "error: x"}},
        {"error(\"two\\nlines\")", "null", {"error: two\\x0alines"}},
        {"error({a: 1})", "null", {R"(error: {"a":1} (not a string))"}},
        {"\"bye\" | halt_error", "null", {"error: bye"}},
        // jq itself says nothing about error(null).
        {"1, error(null)", "null", {"1", "ok"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.expression, c.json), c.want) << c.expression << " on " << c.json;
    }
}

TEST(FilterTest, InputFindsNoMoreDocuments) {
    // Each run has only one document, so inputs yields nothing, input fails with "No more inputs",
    // and try can catch that failure.
    const Case cases[] = {
        {"[inputs]", "1", {"[]", "ok"}},
        {"1, input", "null", {"1", "error: No more inputs"}},
        {"try input catch .", "null", {"No more inputs", "ok"}},
        {"first(inputs), 2", "null", {"2", "ok"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.expression, c.json), c.want) << c.expression;
    }
}

// Definitions put before the filter leave it as written: its own
// definitions come first, and its lines keep their numbers.
TEST(FilterTest, TheFilterIsItsWritersAlone) {
    const Case cases[] = {
        {"def stderr: \"mine\"; stderr", "null", {"mine", "ok"}},
        {"def input: 7; input", "null", {"7", "ok"}},
        {"$__loc__", "null", {R"({"file":"<top-level>","line":1})", "ok"}},
        {"\n$__loc__.line", "null", {"2", "ok"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.expression, c.json), c.want) << c.expression;
    }
    EXPECT_EQ(run("module {\"a\": 1}; .", "1"),
              (std::vector<std::string>{"compile error: a module directive has no place in a filter"}));
}

// jq's own bytes, as jq 1.6 writes them: escaping them is the caller's
// business.
TEST(FilterTest, DebugAndStderrMessagesGoToTheCaller) {
    // The literal is split in two because a \x escape takes every hex digit that follows it, and b
    // is a hex digit. The value is a JSON string, used both as the document and as the expected
    // output.
    const std::string name =
        "\"a\xc2\x9b\xe2\x80\xae"
        "b\"";
    struct MessageCase {
        std::string expression;
        std::vector<std::string> want;  // messages, then results
    };
    // A debug message is ["DEBUG:",value] followed by a newline, while a stderr message is the
    // compact value with no newline. Results are wrapped in quotes again because strings come out
    // raw. In the third case the messages arrive in pipe order and there are no results.
    const MessageCase cases[] = {
        {"debug", {"[\"DEBUG:\"," + name + "]\n", name}},
        {"stderr", {name, name}},
        {"[., 1] | stderr | debug | empty", {"[" + name + ",1]", "[\"DEBUG:\",[" + name + ",1]]\n"}},
    };
    for (const MessageCase& c : cases) {
        std::vector<std::string> got;
        auto filter =
            Filter::compile(c.expression, [&](std::string_view message) { got.emplace_back(message); });
        ASSERT_TRUE(filter.ok()) << filter.error().message();
        ASSERT_TRUE(
            filter
                ->run(name,
                      [&](std::string_view result) { got.emplace_back("\"" + std::string(result) + "\""); })
                .ok());
        EXPECT_EQ(got, c.want) << c.expression;
    }
    // Nobody to tell: the messages go nowhere.
    EXPECT_EQ(run("stderr | debug", "1"), (std::vector<std::string>{"1", "ok"}));
}

// libjq frees a value and looks for one in another by recursion, a stack
// frame for each level of nesting: a million levels fit. Printing stops at
// a depth of its own.
TEST(FilterTest, ValuesNestedAMillionLevelsDeep) {
    // Each reduce wraps the previous value one level deeper, so the outermost array has length 1.
    // Printing shows 257 levels on each side around the marker, and an error whose value is not a
    // string is printed the same way.
    const std::string deep = "(reduce range(1000000) as $i (null; [.]))";
    const std::string deepObject = "(reduce range(1000000) as $i (null; {a: .}))";
    const std::string printed =
        std::string(257, '[') + "<stripped: exceeds max depth>" + std::string(257, ']');
    const Case cases[] = {
        {deep + " | length", "null", {"1", "ok"}},
        {deepObject + " | length", "null", {"1", "ok"}},
        {deep + " as $x | " + deep + " | contains($x)", "null", {"true", "ok"}},
        {deep, "null", {printed, "ok"}},
        {deep + " | error", "null", {"error: " + printed + " (not a string)"}},
        // The rest of the run keeps the value till the filter goes.
        {deep + " as $x | error(\"x\"), $x", "null", {"error: x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.expression, c.json), c.want) << c.expression;
    }
}

TEST(FilterTest, ADocumentThatIsNotOneJsonValueFails) {
    // Empty or blank text has no value at all. Text holding two values, "1 2", is rejected because
    // run takes exactly one document. "1 x" is reported the same way as "nul".
    const Case cases[] = {
        {".", "", {"error: parse error: Expected JSON value"}},
        {".", "  ", {"error: parse error: Expected JSON value"}},
        {".", "{", {"error: parse error: Unfinished JSON term at EOF at line 1, column 1"}},
        {".", "[1,]", {"error: parse error: Expected another array element at line 1, column 4"}},
        {".", "nul", {"error: parse error: Invalid numeric literal at EOF at line 1, column 3"}},
        {".", "1 2", {"error: parse error: Unexpected extra JSON values"}},
        {".", "1 x", {"error: parse error: Invalid numeric literal at EOF at line 1, column 3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.expression, c.json), c.want) << c.json;
    }
}

TEST(FilterTest, TheDocumentEndsWhereItsTextDoes) {
    // The text is not NUL-terminated: what follows it is not read.
    const std::string buffer = "[1,2]garbage";
    // The first 5 bytes are "[1,2]", which yields 1 and 2. The first 4 bytes are "[1,2", which is
    // unfinished at column 4, and the following text is never read.
    EXPECT_EQ(run(".[]", std::string_view(buffer).substr(0, 5)), (std::vector<std::string>{"1", "2", "ok"}));
    EXPECT_EQ(
        run(".[]", std::string_view(buffer).substr(0, 4)),
        (std::vector<std::string>{"error: parse error: Unfinished JSON term at EOF at line 1, column 4"}));
}

TEST(FilterTest, OneFilterRunsOverManyDocuments) {
    // A run that fails, or that cannot parse its document, does not affect the next run of the
    // same filter.
    auto filter = Filter::compile(".id");
    ASSERT_TRUE(filter.ok()) << filter.error().message();
    EXPECT_EQ(run(*filter, R"({"id":"a"})"), (std::vector<std::string>{"a", "ok"}));
    EXPECT_EQ(run(*filter, "3"), (std::vector<std::string>{"error: Cannot index number with string \"id\""}));
    EXPECT_EQ(
        run(*filter, "{"),
        (std::vector<std::string>{"error: parse error: Unfinished JSON term at EOF at line 1, column 1"}));
    EXPECT_EQ(run(*filter, R"({"id":7})"), (std::vector<std::string>{"7", "ok"}));

    // halt ends only the current run: [1,2,3] yields 1 and stops, and the next run over [4] still
    // yields 4.
    auto halting = Filter::compile(".[] | if . == 2 then halt else . end");
    ASSERT_TRUE(halting.ok()) << halting.error().message();
    EXPECT_EQ(run(*halting, "[1,2,3]"), (std::vector<std::string>{"1", "ok"}));
    EXPECT_EQ(run(*halting, "[4]"), (std::vector<std::string>{"4", "ok"}));
}

TEST(FilterTest, AMovedFilterKeepsWorking) {
    auto compiled = Filter::compile(".a");
    ASSERT_TRUE(compiled.ok()) << compiled.error().message();
    // The filter is moved twice, and only the last object it was moved into is used.
    Filter filter = std::move(*compiled);
    Filter other = std::move(filter);
    EXPECT_EQ(run(other, R"({"a":"x"})"), (std::vector<std::string>{"x", "ok"}));
}

}  // namespace
}  // namespace jq
