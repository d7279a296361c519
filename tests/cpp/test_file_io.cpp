#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/file_io.h"
#include "temp_folder_test_support.h"
#include "wait_check_test_support.h"

namespace qiml {
namespace {

class FileIoTest : public test::TempFolderTest {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        std::string file = path(name);
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
};

TEST_F(FileIoTest, ReadsWholeFilesOfAnySize) {
    std::string big(200000, 'x');
    big += "\xC3\xA9";
    auto result = read_file_utf8(write("big.qiml", big));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, big);
    auto empty = read_file_utf8(write("empty.qiml", ""));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, "");
}

TEST_F(FileIoTest, FailuresCarryTheSystemTextOrTheUtf8Text) {
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"missing", path("missing.qiml"), "No such file or directory (os error 2)"},
        {"directory", dir_.string(), "Is a directory (os error 21)"},
        {"invalid UTF-8", write("bad.qiml", "a = \xff\n"), "stream did not contain valid UTF-8"},
        {"NUL in the path", std::string("a\0b", 3), "file name contained an unexpected NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = read_file_utf8(c.path);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.message);
    }
}

TEST_F(FileIoTest, EndlessDeviceFailsInsteadOfReadingForever) {
    auto endless = read_file_utf8("/dev/zero");
    ASSERT_FALSE(endless.ok());
    EXPECT_EQ(endless.error().message, "File too large (os error 27)");
    auto empty = read_file_utf8("/dev/null");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value(), "");
}

// A pipe fed `bytes` zero bytes by a helper thread, read to its end.
Result<std::string, FileReadError> read_pipe_of(std::size_t bytes) {
    int ends[2];
    if (::pipe(ends) != 0) return FileReadError{"no pipe"};
    std::thread writer([&] {
        const std::vector<char> chunk(1 << 20, '\0');
        for (std::size_t written = 0; written < bytes;) {
            const ssize_t put = ::write(ends[1], chunk.data(), std::min(chunk.size(), bytes - written));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            written += static_cast<std::size_t>(put);
        }
        ::close(ends[1]);
    });
    auto result = read_to_end(ends[0]);
    writer.join();
    ::close(ends[0]);
    return result;
}

// The bytes this process has read so far.
std::size_t bytes_read() {
    std::ifstream io("/proc/self/io");
    for (std::string field; io >> field;) {
        std::size_t value = 0;
        io >> value;
        if (field == "rchar:") return value;
    }
    return 0;
}

TEST_F(FileIoTest, AStreamGivesUpToItsCapAndIsCutOneBytePastIt) {
    constexpr std::size_t kCap = std::size_t{64} << 20;
    auto whole = read_pipe_of(kCap);
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(whole->size(), kCap);

    const std::size_t before = bytes_read();
    auto endless = read_file_utf8("/dev/zero");
    const std::size_t read = bytes_read() - before;
    ASSERT_FALSE(endless.ok());
    EXPECT_EQ(endless.error().message, "File too large (os error 27)");
    EXPECT_GT(read, kCap);
    EXPECT_LE(read, kCap + 4096);  // one byte past the cap, and the read of /proc itself
}

std::size_t open_descriptor_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Every road out of a read, success or failure, closes what it opened.
TEST_F(FileIoTest, EveryReadClosesItsDescriptor) {
    // A FIFO without a writer waits for one until the wait check says stop.
    const test::InstalledWaitCheck check;
    test::wait_check.stop_before_wait = true;
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {
        write("good.qiml", "a = 1\n"), write("bad.qiml", "a = \xff\n"), path("missing.qiml"), dir_.string(), fifo,
        "/dev/zero",
    };
    const std::size_t before = open_descriptor_count();
    for (const std::string& path : paths) (void)read_file_utf8(path);
    EXPECT_EQ(open_descriptor_count(), before);
}

TEST_F(FileIoTest, SizeBeyondMemoryIsAReadFailure) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator aborts on such a request instead of failing it";
#endif
    // A sparse file reporting terabytes: the buffer cannot be had.
    const std::string path = write("huge", "");
    if (::truncate(path.c_str(), off_t{15} << 40) != 0) GTEST_SKIP() << "no sparse files here";
    auto huge = read_file_utf8(path);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error().message, "Cannot allocate memory (os error 12)");
}

}  // namespace
}  // namespace qiml
