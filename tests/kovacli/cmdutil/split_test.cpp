/*
 * Checks three list helpers. splitFilterEmpty cuts text at a separator into owned strings and
 * drops the empty pieces. splitKeepEmpty returns views that keep every piece. formatList prints
 * items in brackets, joined by single spaces, for a vector or a protobuf repeated field alike.
 */
#include "cmdutil/split.h"

#include <google/protobuf/repeated_ptr_field.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Only empty pieces are dropped and nothing is trimmed, so " a " keeps its spaces and a lone " "
// survives as one piece. The last call shows the separator is a parameter and not fixed to a
// comma.
TEST(SplitFilterEmptyTest, DropsEmptyPiecesAndKeepsSpaces) {
    struct Case {
        std::string_view input;
        Strings want;
    };
    const Case cases[] = {
        {"", {}},
        {",,,", {}},
        {"a", {"a"}},
        {"a,b,c", {"a", "b", "c"}},
        {",a,,b,", {"a", "b"}},
        {" a , b", {" a ", " b"}},
        {" ", {" "}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kova::splitFilterEmpty(c.input, ','), c.want) << '"' << c.input << '"';
    }
    EXPECT_EQ(kova::splitFilterEmpty("1;2", ';'), (Strings{"1", "2"}));
}

// n separators always give n + 1 views, so empty input gives one empty piece, not none, and
// leading or trailing separators give empty pieces at the ends.
TEST(SplitKeepEmptyTest, KeepsEveryPieceBetweenSeparators) {
    using Views = std::vector<std::string_view>;
    EXPECT_EQ(kova::splitKeepEmpty("", ','), (Views{""}));
    EXPECT_EQ(kova::splitKeepEmpty("a", ','), (Views{"a"}));
    EXPECT_EQ(kova::splitKeepEmpty("12,,34", ','), (Views{"12", "", "34"}));
    EXPECT_EQ(kova::splitKeepEmpty(",a, b,", ','), (Views{"", "a", " b", ""}));
}

// Items are neither quoted nor escaped, so the item "b c" prints the same as two items "b" and
// "c".
TEST(FormatListTest, BracketsItemsSeparatedBySpaces) {
    EXPECT_EQ(kova::formatList(Strings{}), "[]");
    EXPECT_EQ(kova::formatList(Strings{"a"}), "[a]");
    EXPECT_EQ(kova::formatList(Strings{"a", "b c"}), "[a b c]");

    google::protobuf::RepeatedPtrField<std::string> field;
    field.Add("x");
    field.Add("y");
    EXPECT_EQ(kova::formatList(field), "[x y]");
}

}  // namespace
