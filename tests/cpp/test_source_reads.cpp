// The shared reader of sources, imported and derived files: streams are read
// to their real end (a FIFO from the writer it waits for), and one leading
// byte-order mark is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "pipeline_test_support.h"  // a fresh working directory per test
#include "support/file_io.h"
#include "wait_check_test_support.h"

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

// A read of a FIFO, "stream.qiml", on the test's thread. A helper thread
// asks `time_to_write` every 5 ms; once it says so, or after a generous
// while, a writer delivers `tail` and closes. With `writer_attached` that
// writer has opened the FIFO before the read and stays silent until then;
// otherwise it opens it only then, once the read has it open. So a read that
// waits for the wrong thing still ends, and the test fails instead of hanging.
Result<std::string, FileReadError> read_fifo(bool writer_attached, const std::string& tail,
                                             const std::function<bool()>& time_to_write) {
    EXPECT_EQ(::mkfifo("stream.qiml", 0600), 0);
    // Open for reading too, so that opening does not wait for a reader.
    int writer = writer_attached ? ::open("stream.qiml", O_RDWR | O_CLOEXEC) : -1;
    EXPECT_TRUE(!writer_attached || writer >= 0);
    std::atomic<bool> done{false};
    std::thread helper([&] {
        int round = 0;
        for (; round < 2000 && !done && !time_to_write(); ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Without a reader the open fails (ENXIO): a read that ended already.
        for (; writer < 0 && round < 2000 && !done; ++round) {
            writer = ::open("stream.qiml", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (writer < 0) return;
        EXPECT_EQ(::write(writer, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
        ::close(writer);
    });
    auto result = read_file_utf8("stream.qiml");
    done = true;
    helper.join();
    ::unlink("stream.qiml");
    return result;
}

TEST_F(SourceReads, AFifoIsReadFromAWriterThatComesLate) {
    const auto start = std::chrono::steady_clock::now();
    auto result = read_fifo(false, "a = 1\n", [&] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200);
    });
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(*result, "a = 1\n");
}

// A read that waits on a silent stream asks the installed check whenever a
// signal interrupts it, and before each wait.
class StreamReadStops : public SourceReads {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SourceReads::SetUp());
        check_.emplace();
    }
    void TearDown() override {
        check_.reset();
        SourceReads::TearDown();
    }

    // Reads the FIFO while a helper sends SIGUSR1 to this thread until a
    // signal has made the read ask (a signal that comes before the read
    // blocks interrupts nothing, so it sends again); then the writer
    // delivers `tail` and closes.
    static Result<std::string, FileReadError> read_interrupted(bool writer_attached, const std::string& tail) {
        const pthread_t reader = ::pthread_self();
        return read_fifo(writer_attached, tail, [reader] {
            if (test::wait_check.interrupted_asks > 0) return true;
            ::pthread_kill(reader, SIGUSR1);
            return false;
        });
    }

private:
    std::optional<test::InstalledWaitCheck> check_;
};

TEST_F(StreamReadStops, TheCheckDecidesWhetherAnInterruptedReadGoesOn) {
    struct Case {
        const char* name;
        bool writer_attached;
        bool stop_before_wait;
        bool stop_when_interrupted;
        bool read;  // whether the read gives the writer's text
        bool asked_after_a_signal;
    };
    const Case cases[] = {
        {"the check says stop", true, false, true, false, true},
        {"the check says go on", true, false, false, true, true},
        {"a stop already decided fails before waiting", true, true, false, false, false},
        // A FIFO that no writer has opened yet waits for one.
        {"no writer yet, the check says stop", false, false, true, false, true},
        {"no writer yet, the check says go on", false, false, false, true, true},
        {"no writer yet, a stop already decided", false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::wait_check.stop_before_wait = c.stop_before_wait;
        test::wait_check.stop_when_interrupted = c.stop_when_interrupted;
        test::wait_check.interrupted_asks = test::wait_check.before_wait_asks = 0;
        auto result = read_interrupted(c.writer_attached, "a = 1\n");
        if (c.read) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_EQ(*result, "a = 1\n");
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().message, "Interrupted system call (os error 4)");
        }
        EXPECT_EQ(test::wait_check.interrupted_asks > 0, c.asked_after_a_signal);
        EXPECT_GT(test::wait_check.before_wait_asks, 0);
    }
}

// A signal that comes after the check has looked, just before the wait
// begins, still interrupts the wait: nothing else would end it here.
TEST_F(StreamReadStops, ASignalJustBeforeTheWaitInterruptsIt) {
    for (const bool writer_attached : {true, false}) {
        SCOPED_TRACE(writer_attached ? "a silent writer" : "no writer yet");
        test::wait_check.signal_after_looking = true;
        test::wait_check.stop_when_interrupted = true;
        test::wait_check.interrupted_asks = 0;
        auto result = read_fifo(writer_attached, "a = 1\n", [] { return false; });
        ASSERT_FALSE(result.ok()) << "the read waited until its writer closed";
        EXPECT_EQ(result.error().message, "Interrupted system call (os error 4)");
        EXPECT_GT(test::wait_check.interrupted_asks, 0);
    }
}

TEST_F(StreamReadStops, RegularFilesNeverAsk) {
    test::wait_check.stop_before_wait = test::wait_check.stop_when_interrupted = true;
    write_file("plain.qiml", "a = 1\n");
    auto result = read_file_utf8("plain.qiml");
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(*result, "a = 1\n");
    EXPECT_EQ(test::wait_check.before_wait_asks + test::wait_check.interrupted_asks, 0);
}

}  // namespace
}  // namespace qiml
