// The shared reader of sources, imported and derived files: streams are read
// to their real end, and one leading byte-order mark is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "pipeline_test_support.h"  // a fresh working directory per test
#include "support/file_io.h"
#include "support/wait_stop.h"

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

// What the installed check answers, and how often a signal made the read ask.
std::atomic<bool> stop_before_read{false};
std::atomic<bool> stop_when_interrupted{false};
std::atomic<int> interrupted_asks{0};
std::atomic<int> before_read_asks{0};

bool answer_stop(WaitPoint wait) {
    if (wait == WaitPoint::BeforeWait) {
        ++before_read_asks;
        return stop_before_read;
    }
    ++interrupted_asks;
    return stop_when_interrupted;
}

// A read that waits on a silent stream asks the installed check whenever a
// signal interrupts it, and before each read that may block.
class StreamReadStops : public SourceReads {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SourceReads::SetUp());
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the read sees EINTR, as under Python's handlers
        ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous_action_), 0);
        stop_before_read = stop_when_interrupted = false;
        interrupted_asks = before_read_asks = 0;
        install_wait_stop_check(&answer_stop);
    }
    void TearDown() override {
        install_wait_stop_check(nullptr);
        ::sigaction(SIGUSR1, &previous_action_, nullptr);
        SourceReads::TearDown();
    }

    // Reads a FIFO whose writer stays attached and silent, while a helper
    // sends SIGUSR1 to this thread until a signal has made the read ask (a
    // signal that comes before the read blocks interrupts nothing, so it
    // sends again). Then the writer delivers `tail` and closes. The helper
    // gives up after a generous while, so a read that never asks still ends.
    static Result<std::string, FileReadError> read_interrupted(const std::string& tail) {
        EXPECT_EQ(::mkfifo("stream.qiml", 0600), 0);
        // Open for reading too, so that opening does not wait for a reader.
        const int writer = ::open("stream.qiml", O_RDWR | O_CLOEXEC);
        EXPECT_GE(writer, 0);
        std::atomic<bool> done{false};
        const pthread_t reader = ::pthread_self();
        std::thread helper([&] {
            for (int round = 0; round < 2000 && interrupted_asks == 0 && !done; ++round) {
                ::pthread_kill(reader, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(::write(writer, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
            ::close(writer);
        });
        auto result = read_file_utf8("stream.qiml");
        done = true;
        helper.join();
        ::unlink("stream.qiml");
        return result;
    }

private:
    struct sigaction previous_action_ {};
};

TEST_F(StreamReadStops, TheCheckDecidesWhetherAnInterruptedReadGoesOn) {
    struct Case {
        const char* name;
        bool stop_before_read;
        bool stop_when_interrupted;
        bool read;  // whether the read gives the writer's text
        bool asked_after_a_signal;
    };
    const Case cases[] = {
        {"the check says stop", false, true, false, true},
        {"the check says go on", false, false, true, true},
        {"a stop already decided fails before waiting", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop_before_read = c.stop_before_read;
        stop_when_interrupted = c.stop_when_interrupted;
        interrupted_asks = before_read_asks = 0;
        auto result = read_interrupted("a = 1\n");
        if (c.read) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_EQ(*result, "a = 1\n");
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().message, "Interrupted system call (os error 4)");
        }
        EXPECT_EQ(interrupted_asks > 0, c.asked_after_a_signal);
        EXPECT_GT(before_read_asks, 0);
    }
}

TEST_F(StreamReadStops, RegularFilesNeverAsk) {
    stop_before_read = stop_when_interrupted = true;
    write_file("plain.qiml", "a = 1\n");
    auto result = read_file_utf8("plain.qiml");
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(*result, "a = 1\n");
    EXPECT_EQ(before_read_asks + interrupted_asks, 0);
}

}  // namespace
}  // namespace qiml
