/*
 * Tests util::ProgressLine. With a terminal, each show returns to the start of the line, writes
 * the text and erases the rest. clear and the destructor erase a shown line once, and without a
 * terminal nothing is written.
 */
#include "util/terminal.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(ProgressLineTest, RewritesInPlaceAndErasesAtTheEnd) {
    std::ostringstream out;
    {
        util::ProgressLine progress(out, true);
        progress.show("fetched 500 of 1200");
        progress.show("fetched 1000 of 1200");
    }
    EXPECT_EQ(out.str(), "\rfetched 500 of 1200\x1b[K\rfetched 1000 of 1200\x1b[K\r\x1b[K");
}

TEST(ProgressLineTest, ClearsOnlyWhatWasShown) {
    std::ostringstream out;
    util::ProgressLine progress(out, true);
    progress.clear();
    EXPECT_EQ(out.str(), "");
    progress.show("a");
    progress.clear();
    // A second clear adds nothing, because no line is shown any more.
    progress.clear();
    EXPECT_EQ(out.str(), "\ra\x1b[K\r\x1b[K");
}

TEST(ProgressLineTest, WritesNothingWhenNotATerminal) {
    std::ostringstream out;
    {
        util::ProgressLine progress(out, false);
        progress.show("fetched 500 of 1200");
        progress.clear();
    }
    EXPECT_EQ(out.str(), "");
}

}  // namespace
