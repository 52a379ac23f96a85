/*
 * Tests the CSV reader through readAll. readAll reads each input whole and again in pieces of one
 * and three bytes, so every expectation also checks that where the reads split the input changes
 * nothing. A good row renders as its line number and name=value pairs, a failed row as its line
 * number, '!' and a reason. The header is read when the reader opens, and its problems fail the
 * open itself. A bad data row fails only that row, and reading goes on after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_all.h"
#include "rows/reader.h"

namespace rows {
namespace {

using testing::readAll;

// One input with the rendered lines expected from it, which end in "end" or in an error.
struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> want;
};

// A row is numbered by the line it starts on. A quoted line feed therefore makes the next number
// jump: in the multiline case "next" is row 4. Blank lines are skipped but still counted, so in
// "a\n\nx\n\r\n\ny" the rows are 3 and 6. Column names are trimmed while values keep their spaces.
TEST(CsvTest, ReadsRecordsAsRfc4180HasThem) {
    const Case cases[] = {
        {"plain",
         "name,role\nalice,admin\nbob,user\n",
         {"2 name=alice | role=admin", "3 name=bob | role=user", "end"}},
        {"no final line feed", "a,b\n1,2", {"2 a=1 | b=2", "end"}},
        {"header only", "a,b\n", {"end"}},
        {"CRLF and a byte-order mark",
         "\xEF\xBB\xBF"
         "name,role\r\nalice,admin\r\n",
         {"2 name=alice | role=admin", "end"}},
        {"quoted commas and quotes",
         "name,note\n\"a, b\",\"say \"\"hi\"\"\"\n",
         {"2 name=a, b | note=say \"hi\"", "end"}},
        {"line feeds inside quotes; rows keep their first line",
         "name,note\n\"multi\nline\",x\nnext,y\n",
         {"2 name=multi\nline | note=x", "4 name=next | note=y", "end"}},
        {"a CRLF inside quotes reads as a line feed", "a\r\n\"x\r\ny\"\r\n", {"2 a=x\ny", "end"}},
        {"empty fields, quoted or not", "a,b,c\n,\"\",\n", {"2 a= | b= | c=", "end"}},
        {"an empty quoted field is a record", "a\n\"\"\n", {"2 a=", "end"}},
        {"values kept as they are, column names trimmed",
         " name , role \nx , y\n",
         {"2 name=x  | role= y", "end"}},
        {"empty lines skipped", "a\n\nx\n\r\n\ny\n\n", {"3 a=x", "6 a=y", "end"}},
        {"a CR alone is text", "a\nx\ry\n", {"2 a=x\ry", "end"}},
        {"a quoted field ends the input", "a\n\"x\"", {"2 a=x", "end"}},
        {"too few and too many fields",
         "a,b\n1\n1,2,3\n1,2\n",
         {"2 ! expected 2 fields, got 1", "3 ! expected 2 fields, got 3", "4 a=1 | b=2", "end"}},
        {"one column", "a\n1,2\n", {"2 ! expected 1 field, got 2", "end"}},
        {"invalid UTF-8 fails its record only", "a\n\xff\nb\n", {"2 ! not valid UTF-8", "3 a=b", "end"}},
        {"invalid UTF-8 inside quotes",
         "a,b\n\"x\xc3\",y\nz,w\n",
         {"2 ! not valid UTF-8", "3 a=z | b=w", "end"}},
    };
    // A CR ends a line only before a line feed; on its own it stays in the value, as "x\ry" shows.
    for (const Case& c : cases) {
        EXPECT_EQ(readAll(openCsv, c.input), c.want) << c.name;
    }
}

TEST(CsvTest, AMisplacedQuoteFailsItsRecordWhichEndsWithItsLine) {
    const Case cases[] = {
        {"quote inside an unquoted field",
         "a,b\nx\"y,z\nnext,1\n",
         {"2 ! quote inside an unquoted field", "3 a=next | b=1", "end"}},
        // The second quote would open a field running over the next line.
        {"a quote after it is not an opening one",
         "a,b\nx\"y,\"z\nnext,1\n",
         {"2 ! quote inside an unquoted field", "3 a=next | b=1", "end"}},
        {"space before an opening quote",
         "a,b\n \"x\",y\nnext,1\n",
         {"2 ! quote inside an unquoted field", "3 a=next | b=1", "end"}},
        {"text after a closing quote",
         "a,b\n\"x\"y,z\nok,1\n",
         {"2 ! text after a closing quote", "3 a=ok | b=1", "end"}},
        {"a CR alone after a closing quote",
         "a\n\"x\"\ry\nok\n",
         {"2 ! text after a closing quote", "3 a=ok", "end"}},
        {"a quoted field's line is ended at its own line end",
         "a,b\n\"x\nx\"y,\"z\nok,1\n",
         {"2 ! text after a closing quote", "4 a=ok | b=1", "end"}},
        {"an unterminated quote runs to the end",
         "a,b\nok,1\n\"open,2\nmore,3\n",
         {"2 a=ok | b=1", "3 ! unterminated quoted field", "end"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAll(openCsv, c.input), c.want) << c.name;
    }
}

TEST(CsvTest, ARecordPastTheLimitIsFollowedToItsEndAndFails) {
    const std::string half(kMaxRowBytes / 2 + 1, 'x');
    const Case cases[] = {
        {"one long line", "a\n" + half + half + "\nok\n", {"2 ! record longer than 64 KiB", "3 a=ok", "end"}},
        {"many fields",
         "a\n" + std::string(kMaxRowBytes + 1, ',') + "\nok\n",
         {"2 ! record longer than 64 KiB", "3 a=ok", "end"}},
        {"quoted over several lines",
         "a\n\"" + half + "\n" + half + "\n,\"\nok\n",
         {"2 ! record longer than 64 KiB", "5 a=ok", "end"}},
        {"unterminated", "a\n\"" + half + half + "\nx\n", {"2 ! unterminated quoted field", "end"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAll(openCsv, c.input), c.want) << c.name;
    }
}

TEST(CsvTest, ARecordOfExactlyTheLimitIsGood) {
    // Two quotes bring the record to exactly kMaxRowBytes bytes, so the limit counts the quotes
    // but not the CRLF that ends the record.
    const std::string value(kMaxRowBytes - 2, 'x');
    auto reader = openCsv(testing::serve("a\n\"" + value + "\"\r\n", 0));
    ASSERT_TRUE(reader.ok()) << reader.error().message();
    auto row = (*reader)->next();
    ASSERT_TRUE(row.ok() && *row);
    // The row carries its own status apart from the read's status checked above; a read can
    // succeed and still hand back a failed row.
    ASSERT_TRUE((*row)->ok()) << (*row)->error;
    EXPECT_EQ(*(*row)->find("a"), value);
}

// Header errors give the line the header was found on, which can come after leading empty lines.
// Column numbers start at 1. A repeated name is compared after trimming, so " a " repeats "a". A
// name with control characters is quoted with them escaped as \xNN, so the line feed in "a\nb"
// shows as \x0a.
TEST(CsvTest, HeaderProblemsAreOneErrorBeforeAnyRow) {
    const Case cases[] = {
        {"empty input", "", {"open error: no header row"}},
        {"empty lines only", "\n\r\n\n", {"open error: no header row"}},
        {"an empty column name", "a,,b\n1,2,3\n", {"open error: header on line 1: column 2 has no name"}},
        {"a blank column name", "a, \n", {"open error: header on line 1: column 2 has no name"}},
        {"a repeated column",
         "a,b, a \n1,2,3\n",
         {"open error: header on line 1: column \"a\" appears twice"}},
        {"a header after empty lines",
         "\n\na,a\n",
         {"open error: header on line 3: column \"a\" appears twice"}},
        {"a name with a line feed, escaped",
         "\"a\nb\",\"a\nb\"\n",
         {"open error: header on line 1: column \"a\\x0ab\" appears twice"}},
        {"an unterminated quote", "a,\"b\n", {"open error: header on line 1: unterminated quoted field"}},
        {"a misplaced quote",
         "a,b\"\n1,2\n",
         {"open error: header on line 1: quote inside an unquoted field"}},
        {"invalid UTF-8", "a,\xff\n", {"open error: header on line 1: not valid UTF-8"}},
        {"too long",
         std::string(kMaxRowBytes + 1, 'a') + "\n",
         {"open error: header on line 1: record longer than 64 KiB"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAll(openCsv, c.input), c.want) << c.name;
    }
}

TEST(CsvTest, ColumnsAreTheHeadersTrimmed) {
    // Trimming removes the spaces around an unquoted name; a quoted name keeps the space inside
    // it.
    auto reader = openCsv(testing::serve(" id ,\"full name\"\n", 0));
    ASSERT_TRUE(reader.ok()) << reader.error().message();
    EXPECT_EQ((*reader)->columns(), (std::vector<std::string>{"id", "full name"}));
}

}  // namespace
}  // namespace rows
