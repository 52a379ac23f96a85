// The flag parser, seen through execute on a one-command program: every
// form of giving a flag, number and boolean conversion, and the messages.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "cli/command.h"

namespace {

// This holds the variables the flags write into. Its initializers are overwritten by the declared
// defaults; page, for example, becomes 1 (see DeclarationsStoreDefaults).
struct Record {
    std::string filter;
    std::string username;
    bool obfuscation = false;
    bool all = false;
    bool brief = true;
    uint64_t page = 0;
    uint32_t limit = 0;
    int32_t offset = 0;
    int64_t big = 0;
};

// Runs "prog run <words>" and describes the result: the error message, or the
// flags given on the line with their values, then the positional words.
class FlagParse {
public:
    FlagParse() {
        auto& cmd = root_.addCommand(std::make_unique<cli::Command>("run", "Run it"));
        // takesArgs keeps positional words so they can be reported, instead of being refused.
        cmd.takesArgs = true;
        auto& flags = cmd.flags();
        flags.stringVar(&record_.filter, "filter", "f", "", "Filter");
        flags.stringVar(&record_.username, "username", "u", "", "Username");
        flags.boolVar(&record_.obfuscation, "obfuscation", "o", false, "Obfuscate");
        flags.boolVar(&record_.all, "all", "a", false, "All");
        flags.boolVar(&record_.brief, "brief", "b", true, "Brief");
        flags.uint64Var(&record_.page, "page", "p", 1, "Page");
        flags.uint32Var(&record_.limit, "limit", "", 0, "Limit");
        flags.int32Var(&record_.offset, "offset", "", 0, "Offset");
        flags.int64Var(&record_.big, "big", "", 0, "Big");
        // This maps each long name to a reader of its Record field, so the run step can print any
        // changed flag's current value.
        values_ = {
            {"filter", [this] { return record_.filter; }},
            {"username", [this] { return record_.username; }},
            {"obfuscation", [this] { return std::string(record_.obfuscation ? "true" : "false"); }},
            {"all", [this] { return std::string(record_.all ? "true" : "false"); }},
            {"brief", [this] { return std::string(record_.brief ? "true" : "false"); }},
            {"page", [this] { return std::to_string(record_.page); }},
            {"limit", [this] { return std::to_string(record_.limit); }},
            {"offset", [this] { return std::to_string(record_.offset); }},
            {"big", [this] { return std::to_string(record_.big); }},
        };
        cmd.run = [this](cli::Command& self, const cli::Args& args) {
            for (const auto* flag : self.flags().sorted()) {
                if (flag->changed) result_ += flag->name + "=" + values_.at(flag->name)() + " ";
            }
            result_ += "args=[";
            for (size_t i = 0; i < args.size(); ++i) result_ += (i ? " " : "") + args[i];
            result_ += "]";
            return util::Status();
        };
    }

    // The "run" command word is prefixed to the words and help output is discarded. The result is
    // the run step's description on success, or the error message otherwise. result_ is only
    // appended to, so each instance is meant for one call.
    std::string operator()(cli::Args words) {
        words.insert(words.begin(), "run");
        std::ostringstream out;
        util::Status status = cli::execute(root_, words, out);
        return status.ok() ? result_ : status.error().message();
    }

    const Record& record() const { return record_; }

private:
    cli::Command root_{"prog", "A program"};
    Record record_;
    // at() throws for a changed flag whose name has no entry here.
    std::map<std::string, std::function<std::string()>> values_;
    std::string result_;
};

struct Case {
    cli::Args words;
    std::string expected;
};

// Each case uses a new FlagParse, so record_ and result_ start clean. Bracketing each word makes
// empty words visible in the failure text.
void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string line;
        for (const auto& word : c.words) line += "[" + word + "]";
        EXPECT_EQ(FlagParse()(c.words), c.expected) << "words: " << line;
    }
}

TEST(FlagParseTest, FormsOfGivingAFlag) {
    // "-fabc" takes the rest of the word as the value, "-f=abc" drops the "=", and "--filter=a=b"
    // splits only at the first "=".
    expectAll({
        {{}, "args=[]"},
        {{"--filter", "abc"}, "filter=abc args=[]"},
        {{"--filter=abc"}, "filter=abc args=[]"},
        {{"-f", "abc"}, "filter=abc args=[]"},
        {{"-fabc"}, "filter=abc args=[]"},
        {{"-f=abc"}, "filter=abc args=[]"},
        {{"--filter=a=b"}, "filter=a=b args=[]"},
        {{"-f=a=b"}, "filter=a=b args=[]"},
        // An empty value is a value: the flag counts as given.
        {{"--filter="}, "filter= args=[]"},
        {{"-f", ""}, "filter= args=[]"},
        // A value that looks like a flag is still the value.
        {{"--filter", "--page"}, "filter=--page args=[]"},
        {{"-f", "-a"}, "filter=-a args=[]"},
        // Flags anywhere among positional words.
        {{"x", "--page", "3", "y"}, "page=3 args=[x y]"},
        // Last one wins.
        {{"--page=2", "-p", "7", "--page", "3"}, "page=3 args=[]"},
        // "--" ends flag parsing; "-" alone is a word.
        {{"a", "--", "--page", "-o"}, "args=[a --page -o]"},
        {{"-"}, "args=[-]"},
    });
}

// Only the separate long word counts, whatever the parser made of it.
TEST(FlagParseTest, WordCount) {
    struct WordCase {
        cli::Args words;
        int filter;
    };
    // Only words exactly equal to "--filter" before "--" are counted, even when one is another
    // flag's value. For example, "--filter=a --filter b" counts 1, since the "=" form is not
    // counted.
    const WordCase cases[] = {
        {{}, 0},
        {{"--filter", "a"}, 1},
        {{"--filter", "a", "--filter", "b"}, 2},
        {{"--filter=a", "--filter=b"}, 0},
        {{"--filter=a", "--filter", "b"}, 1},
        {{"-f", "a", "-fb", "-f=c"}, 0},
        {{"--filter", "--filter"}, 2},  // the second is the first one's value
        {{"--username", "--filter", "--filter", "a"}, 2},
        {{"--filter", "a", "--", "--filter"}, 1},  // after "--" words are positional
    };
    for (const WordCase& c : cases) {
        cli::Command root("prog", "A program");
        auto& cmd = root.addCommand(std::make_unique<cli::Command>("run", "Run it"));
        cmd.takesArgs = true;
        std::string filter, username;
        cmd.flags().stringVar(&filter, "filter", "f", "", "Filter");
        cmd.flags().stringVar(&username, "username", "u", "", "Username");
        cmd.run = [](cli::Command&, const cli::Args&) { return util::Status(); };
        cli::Args words = c.words;
        words.insert(words.begin(), "run");
        std::ostringstream out;
        ASSERT_TRUE(cli::execute(root, words, out).ok());
        // wordCount is read after a successful execute on that command's flags.
        EXPECT_EQ(cmd.flags().wordCount("filter"), c.filter) << testing::PrintToString(c.words);
        // An undeclared name counts zero rather than failing.
        EXPECT_EQ(cmd.flags().wordCount("undeclared"), 0);
    }
}

TEST(FlagParseTest, Booleans) {
    // In "-afa" the "a" turns on all, then "f" takes the rest, "a", as its value. In "-aob=false"
    // the "=false" belongs to the last letter, b.
    expectAll({
        {{"--obfuscation"}, "obfuscation=true args=[]"},
        {{"--obfuscation=false"}, "obfuscation=false args=[]"},
        {{"-o=false"}, "obfuscation=false args=[]"},
        {{"--brief=false"}, "brief=false args=[]"},
        // A boolean takes a value only with "=".
        {{"--obfuscation", "false"}, "obfuscation=true args=[false]"},
        {{"-o", "false"}, "obfuscation=true args=[false]"},
        // Grouped one-letter booleans; a flag that takes a value ends the group.
        {{"-ao"}, "all=true obfuscation=true args=[]"},
        {{"-aob=false"}, "all=true brief=false obfuscation=true args=[]"},
        {{"-afx"}, "all=true filter=x args=[]"},
        {{"-af", "x"}, "all=true filter=x args=[]"},
        {{"-afa"}, "all=true filter=a args=[]"},
    });
}

TEST(FlagParseTest, AcceptedBooleanSpellings) {
    for (const char* yes : {"1", "t", "T", "true", "TRUE", "True"}) {
        // A new parser per spelling, so only that value is reported.
        FlagParse parse;
        EXPECT_EQ(parse({std::string("--obfuscation=") + yes}), "obfuscation=true args=[]") << yes;
    }
    for (const char* no : {"0", "f", "F", "false", "FALSE", "False"}) {
        FlagParse parse;
        // brief defaults to true, so only a false spelling shows as a change.
        EXPECT_EQ(parse({std::string("--brief=") + no}), "brief=false args=[]") << no;
    }
}

TEST(FlagParseTest, Numbers) {
    // The extreme values of each width are accepted, along with a leading "+" and leading zeros.
    // Hexadecimal is refused (see Errors).
    expectAll({
        {{"--offset=-5"}, "offset=-5 args=[]"},
        {{"--offset=+5"}, "offset=5 args=[]"},
        {{"--offset", "-2147483648"}, "offset=-2147483648 args=[]"},
        {{"--limit=4294967295"}, "limit=4294967295 args=[]"},
        {{"--page=18446744073709551615"}, "page=18446744073709551615 args=[]"},
        {{"--big=-9223372036854775808"}, "big=-9223372036854775808 args=[]"},
        {{"--page=007"}, "page=7 args=[]"},
    });
}

TEST(FlagParseTest, Errors) {
    // "-ax" and "-af" name only the remainder from the bad letter onward ("-x", "-f"). Surrounding
    // spaces are not trimmed, so " 1" is not a number.
    expectAll({
        {{"--nosuch"}, "unknown flag: --nosuch"},
        {{"--nosuch=1"}, "unknown flag: --nosuch"},
        {{"-x"}, "unknown shorthand flag: 'x' in -x"},
        {{"-xyz"}, "unknown shorthand flag: 'x' in -xyz"},
        {{"-ax"}, "unknown shorthand flag: 'x' in -x"},
        {{"---x"}, "bad flag syntax: ---x"},
        {{"--filter"}, "flag needs an argument: --filter"},
        {{"-f"}, "flag needs an argument: 'f' in -f"},
        {{"-af"}, "flag needs an argument: 'f' in -f"},
        {{"--page", "abc"}, R"(invalid argument "abc" for "-p, --page" flag: "abc" is not a number)"},
        {{"--limit=abc"}, R"(invalid argument "abc" for "--limit" flag: "abc" is not a number)"},
        {{"--page="}, R"(invalid argument "" for "-p, --page" flag: "" is not a number)"},
        {{"--page=12x"}, R"(invalid argument "12x" for "-p, --page" flag: "12x" is not a number)"},
        {{"--page= 1"}, R"(invalid argument " 1" for "-p, --page" flag: " 1" is not a number)"},
        {{"--page=0x10"}, R"(invalid argument "0x10" for "-p, --page" flag: "0x10" is not a number)"},
        {{"--page=-1"},
         R"(invalid argument "-1" for "-p, --page" flag: "-1" is not a valid unsigned number)"},
        {{"--limit=99999999999"},
         R"(invalid argument "99999999999" for "--limit" flag: "99999999999" is out of range for uint32 (0 to 4294967295))"},
        {{"--offset=2147483648"},
         R"(invalid argument "2147483648" for "--offset" flag: "2147483648" is out of range for int32 (-2147483648 to 2147483647))"},
        {{"--offset=-2147483649"},
         R"(invalid argument "-2147483649" for "--offset" flag: "-2147483649" is out of range for int32 (-2147483648 to 2147483647))"},
        {{"--big=9223372036854775808"},
         R"(invalid argument "9223372036854775808" for "--big" flag: "9223372036854775808" is out of range for int64 (-9223372036854775808 to 9223372036854775807))"},
        {{"--page=18446744073709551616"},
         R"(invalid argument "18446744073709551616" for "-p, --page" flag: "18446744073709551616" is out of range for uint64 (0 to 18446744073709551615))"},
        {{"--obfuscation=maybe"},
         R"(invalid argument "maybe" for "-o, --obfuscation" flag: "maybe" is not a boolean (use true or false))"},
        {{"-o="},
         R"(invalid argument "" for "-o, --obfuscation" flag: "" is not a boolean (use true or false))"},
        // Values are quoted the Go way, so invisible characters show.
        {{"--page=1\t\x01\xff"},
         R"(invalid argument "1\t\x01\xff" for "-p, --page" flag: "1\t\x01\xff" is not a number)"},
        {{"--page=1\u00a0\u2067\u206f"},
         R"(invalid argument "1\u00a0\u2067\u206f" for "-p, --page" flag: "1\u00a0\u2067\u206f" is not a number)"},
        {{"-\x01"},
         R"(unknown shorthand flag: '\x01' in -)"
         "\x01"},
    });
}

TEST(FlagParseTest, TextValuesMustBeUtf8AndAreNotEchoed) {
    // Positional words are not checked for UTF-8; only flag values are.
    expectAll({
        {{"-u", "\xff\xfe"}, R"(invalid argument for "-u, --username" flag: not valid UTF-8)"},
        {{"--filter=ab\xc3"}, R"(invalid argument for "-f, --filter" flag: not valid UTF-8)"},
        // Overlong form, surrogate, beyond U+10FFFF.
        {{"-f\xc0\xaf"}, R"(invalid argument for "-f, --filter" flag: not valid UTF-8)"},
        {{"-f", "\xed\xa0\x80"}, R"(invalid argument for "-f, --filter" flag: not valid UTF-8)"},
        {{"-f", "\xf4\x90\x80\x80"}, R"(invalid argument for "-f, --filter" flag: not valid UTF-8)"},
        {{"-f", "研发网络\xef\xbf\xbd\U0010FFFF"}, "filter=研发网络\xef\xbf\xbd\U0010FFFF args=[]"},
        // Positional words are not flag values.
        {{"\xff"}, "args=[\xff]"},
    });
}

TEST(FlagParseTest, DeclarationsStoreDefaults) {
    // The constructor alone, without execute, leaves page at its declared default 1, replacing
    // Record's 0.
    FlagParse parse;
    EXPECT_EQ(parse.record().page, 1u);
    EXPECT_TRUE(parse.record().brief);
    EXPECT_EQ(parse.record().filter, "");
}

TEST(FlagParseTest, DeclarationMistakesAreRefused) {
    cli::FlagSet flags;
    std::string a;
    bool b = false;
    flags.stringVar(&a, "name", "n", "", "Name");
    // Declaration errors throw std::logic_error at once: a repeated long name, a shorthand already
    // taken, a shorthand longer than one letter, or marking an undeclared flag as required.
    EXPECT_THROW(flags.boolVar(&b, "name", "", false, "Again"), std::logic_error);
    EXPECT_THROW(flags.boolVar(&b, "other", "n", false, "Same letter"), std::logic_error);
    EXPECT_THROW(flags.boolVar(&b, "long", "ab", false, "Two letters"), std::logic_error);
    EXPECT_THROW(flags.markRequired("nosuch"), std::logic_error);
}

}  // namespace
