// The shared reader of sources, imported and derived files: streams are read
// to their real end, and one leading byte-order mark is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "pipeline_test_support.h"  // a fresh working directory per test
#include "support/file_io.h"

namespace qiml {
namespace {

constexpr const char* kBom = "\xEF\xBB\xBF";

class SourceReads : public test::WorkingDirectoryTest {
protected:
    // Reads a FIFO at `path` while a writer delivers `head`, pauses, then
    // delivers `tail` and closes. The writer is attached before the read
    // starts, so only the pause, not the scheduling, decides what it meets.
    static Result<std::string, FileReadError> read_paused_stream(const char* path, const std::string& head,
                                                                 const std::string& tail) {
        EXPECT_EQ(::mkfifo(path, 0600), 0);
        // A reader of our own lets the writer open without blocking; it never reads.
        const int holder = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int writer = ::open(path, O_WRONLY | O_CLOEXEC);
        EXPECT_GE(holder, 0);
        EXPECT_GE(writer, 0);
        EXPECT_EQ(::write(writer, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        std::thread late([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(::write(writer, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
            ::close(writer);
        });
        auto result = read_file_utf8(path);
        late.join();
        ::close(holder);
        ::unlink(path);
        return result;
    }
};

TEST_F(SourceReads, AStreamIsReadUntilItsWriterCloses) {
    struct Case {
        const char* name;
        std::string head;
        std::string tail;
        std::string expected;
    };
    const Case cases[] = {
        {"a pause inside a value", "a = 1\nb = 2", "3\nc = 4\n", "a = 1\nb = 23\nc = 4\n"},
        {"a mark split by the pause", "\xEF", "\xBB\xBF" "a = 1\n", "a = 1\n"},
        {"a character split by the pause", "a = \xC3", "\xA9\n", "a = \xC3\xA9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = read_paused_stream("stream.qiml", c.head, c.tail);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(*result, c.expected);
    }
}

TEST_F(SourceReads, OneLeadingByteOrderMarkIsSkipped) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"at the start", std::string(kBom) + "a = 1\n", "a = 1\n"},
        {"only the first of two", std::string(kBom) + kBom + "a = 1\n", std::string(kBom) + "a = 1\n"},
        {"a file of the mark alone", kBom, ""},
        {"not at the start", std::string("a = 1\n") + kBom, std::string("a = 1\n") + kBom},
        {"no mark", "a = 1\n", "a = 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("marked.qiml", c.bytes);
        auto result = read_file_utf8("marked.qiml");
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(*result, c.expected);
    }
    // The first two bytes of a mark alone are no mark, and no UTF-8 either.
    write_file("cut.qiml", "\xEF\xBB" "a = 1\n");
    auto cut = read_file_utf8("cut.qiml");
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().message, "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace qiml
