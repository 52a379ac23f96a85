/*
 * Tests how the readers handle the sources they read from. The cases are a read error after some
 * rows, a pipe's file descriptor, an unreadable descriptor, and an istream that throws. serve
 * supplies text a byte at a time and then fails. readFd and readStream wrap a descriptor or stream
 * under a name that their read errors quote.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "read_all.h"
#include "rows/reader.h"

namespace rows {
namespace {

using testing::readAll;
using testing::serve;

// Each reader returns the rows it finished before the failure, then the failure; every input ends
// mid-line, so its last line is never returned.
TEST(InputTest, AReadErrorEndsReadingAfterTheRowsBeforeIt) {
    // The unfinished last line is not a row: its end was never read.
    const std::string kFailure = "read users.txt: input/output error";
    struct Case {
        std::string name;
        std::unique_ptr<Reader> reader;
        std::vector<std::string> want;
    };
    // The CSV reader is opened outside the table because opening reads the header and gives a
    // Result to check, while the other two readers go into the table as they are.
    auto csv = openCsv(serve("a\n1\n\"2\n", 1, kFailure));
    ASSERT_TRUE(csv.ok()) << csv.error().message();
    Case cases[] = {
        {"value list", openValueList(serve("a\nb", 1, kFailure), "id"), {"1 id=a", "error: " + kFailure}},
        {"CSV", std::move(*csv), {"2 a=1", "error: " + kFailure}},
        {"JSON Lines", openJsonLines(serve("{}\n{", 1, kFailure)), {"1", "error: " + kFailure}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(readAll(*c.reader), c.want) << c.name;
        // Asked again, the reader does not read on.
        auto again = c.reader->next();
        ASSERT_FALSE(again.ok()) << c.name;
        // Read again, the reader gives the bare failure message without the "error: " prefix that
        // readAll adds.
        EXPECT_EQ(again.error().message(), kFailure) << c.name;
    }
}

TEST(InputTest, AReadErrorBeforeTheHeaderIsTheOpenError) {
    // The header never gets its line end, so the read failure becomes the open error itself.
    EXPECT_EQ(readAll(openCsv, serve("a,", 1, "read x: broken")),
              std::vector<std::string>{"open error: read x: broken"});
}

TEST(InputTest, ReadsAFileDescriptor) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string text = "a\nb\n";
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    auto reader = openValueList(readFd(fds[0], "ids"), "id");
    EXPECT_EQ(readAll(*reader), (std::vector<std::string>{"1 id=a", "2 id=b", "end"}));
    ::close(fds[0]);
}

TEST(InputTest, AFileDescriptorThatCannotBeReadNamesTheInput) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    // Opening a directory succeeds but reading it fails, and readFd puts the name it was given in
    // front of the error text.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    auto reader = openValueList(readFd(fd, "ids.txt"), "id");
    EXPECT_EQ(readAll(*reader), std::vector<std::string>{"error: read ids.txt: is a directory"});
    ::close(fd);
}

TEST(InputTest, ReadsAStream) {
    std::istringstream in("a,b\n1,2\n");
    auto reader = openCsv(readStream(in, "in.csv"));
    ASSERT_TRUE(reader.ok()) << reader.error().message();
    EXPECT_EQ(readAll(**reader), (std::vector<std::string>{"2 a=1 | b=2", "end"}));
}

// A stream buffer whose device fails after its text.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::string text) : text_(std::move(text)) {
        // The get area holds the whole text, so underflow is called only once that text is used
        // up.
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    int_type underflow() override { throw std::runtime_error("device failed"); }

private:
    std::string text_;
};

TEST(InputTest, AStreamThatFailsNamesTheInput) {
    FailingBuffer buffer("a\nb");
    std::istream in(&buffer);
    auto reader = openValueList(readStream(in, "ids.txt"), "id");
    // Even the complete first line "a" gives no row; the exception from the buffer is reported
    // only as "input error" under the stream's name.
    EXPECT_EQ(readAll(*reader), std::vector<std::string>{"error: read ids.txt: input error"});
}

}  // namespace
}  // namespace rows
