#include "cmdutil/split.h"

#include <google/protobuf/repeated_ptr_field.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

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
