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
    const util::Status status = filter.run(json, [&](std::string_view result) { got.emplace_back(result); });
    got.push_back(status.ok() ? "ok" : "error: " + status.error().message());
    return got;
}

std::vector<std::string> run(std::string_view expression, std::string_view json) {
    auto filter = Filter::compile(expression);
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
    EXPECT_EQ(run("[inputs]", "1"), (std::vector<std::string>{"[]", "ok"}));
    // What jq 1.6 says here is its own affair ("break"); it fails, cleanly.
    EXPECT_NE(run("1, input", "null").back(), "ok");
}

TEST(FilterTest, ADocumentThatIsNotOneJsonValueFails) {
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
    EXPECT_EQ(run(".[]", std::string_view(buffer).substr(0, 5)), (std::vector<std::string>{"1", "2", "ok"}));
    EXPECT_EQ(
        run(".[]", std::string_view(buffer).substr(0, 4)),
        (std::vector<std::string>{"error: parse error: Unfinished JSON term at EOF at line 1, column 4"}));
}

TEST(FilterTest, OneFilterRunsOverManyDocuments) {
    auto filter = Filter::compile(".id");
    ASSERT_TRUE(filter.ok()) << filter.error().message();
    EXPECT_EQ(run(*filter, R"({"id":"a"})"), (std::vector<std::string>{"a", "ok"}));
    EXPECT_EQ(run(*filter, "3"), (std::vector<std::string>{"error: Cannot index number with string \"id\""}));
    EXPECT_EQ(
        run(*filter, "{"),
        (std::vector<std::string>{"error: parse error: Unfinished JSON term at EOF at line 1, column 1"}));
    EXPECT_EQ(run(*filter, R"({"id":7})"), (std::vector<std::string>{"7", "ok"}));

    auto halting = Filter::compile(".[] | if . == 2 then halt else . end");
    ASSERT_TRUE(halting.ok()) << halting.error().message();
    EXPECT_EQ(run(*halting, "[1,2,3]"), (std::vector<std::string>{"1", "ok"}));
    EXPECT_EQ(run(*halting, "[4]"), (std::vector<std::string>{"4", "ok"}));
}

TEST(FilterTest, AMovedFilterKeepsWorking) {
    auto compiled = Filter::compile(".a");
    ASSERT_TRUE(compiled.ok()) << compiled.error().message();
    Filter filter = std::move(*compiled);
    Filter other = std::move(filter);
    EXPECT_EQ(run(other, R"({"a":"x"})"), (std::vector<std::string>{"x", "ok"}));
}

}  // namespace
}  // namespace jq
