#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "aot/archive_blob.h"
#include "aot/cache_install.h"
#include "aot/compile_text.h"
#include "aot/qim_compiler.h"
#include "aot/qim_loader.h"
#include "process_test_support.h"
#include "support/file_descriptor.h"
#include "temp_folder_test_support.h"
#include "wait_check_test_support.h"

namespace qiml::aot {
namespace {

class CacheInstallTest : public test::TempFolderTest {
protected:
    static std::string read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Cooks `source` on this thread while another cook holds its temporary
    // file, locked. A helper thread asks `let_go` every 5 ms and lets go of
    // the lock once it says so, or after a generous while, so that a cook
    // that waits when it should not still ends.
    Result<std::string, ErrorList> cook_while_locked(const std::string& source, const std::function<bool()>& let_go) {
        const int cooking = ::open(path("cfg.qim.qim.bin.tmp").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(cooking, 0);
        EXPECT_EQ(::flock(cooking, LOCK_EX), 0);
        std::atomic<bool> done{false};
        std::thread holder([&] {
            for (int round = 0; round < 2000 && !done && !let_go(); ++round) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ::close(cooking);
        });
        auto cooked = QimCompiler::cook(source);
        done = true;
        holder.join();
        return cooked;
    }

    static std::string only_io_error(const ErrorList& errors) {
        EXPECT_EQ(errors.size(), 1u);
        if (errors.empty()) return "no error";
        const IoError* io = errors.front().get_if<IoError>();
        return io == nullptr ? "not an IoError: " + errors.front().short_message() : io->details;
    }
};

constexpr const char* kStoppedHold = "failed to create temp file: Interrupted system call (os error 4)";

// A cook waits for another cook's lock and asks the installed check whenever
// a signal interrupts the wait. Stopped, it ends at once: the source is not
// even compiled, so its faults do not come first then. Let go on, it takes
// the lock once the other cook lets go.
TEST_F(CacheInstallTest, TheCheckDecidesWhetherAnInterruptedLockWaitGoesOn) {
    const test::InstalledWaitCheck check;
    const std::string source = path("cfg.qiml");
    std::ofstream(source) << "a = 1\nbroken\n";
    const pthread_t cook = ::pthread_self();
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "the check says stop" : "the check says go on");
        test::wait_check.stop_when_interrupted = stop;
        test::wait_check.interrupted_asks = 0;
        auto cooked = cook_while_locked(source, [cook] {
            if (test::wait_check.interrupted_asks > 0) return true;
            ::pthread_kill(cook, SIGUSR1);
            return false;
        });
        ASSERT_FALSE(cooked.ok());
        if (stop) {
            EXPECT_EQ(only_io_error(cooked.error()), kStoppedHold);
        } else {
            ASSERT_NE(cooked.error().front().get_if<ParseError>(), nullptr)
                << cooked.error().front().short_message();
        }
        EXPECT_GT(test::wait_check.interrupted_asks, 0);
    }
}

// A signal that comes after the check has looked, just before the wait for
// the lock begins, still interrupts that wait.
TEST_F(CacheInstallTest, ASignalJustBeforeTheLockWaitInterruptsIt) {
    const test::InstalledWaitCheck check;
    test::wait_check.signal_after_looking = true;
    test::wait_check.stop_when_interrupted = true;
    const std::string source = path("cfg.qiml");
    std::ofstream(source) << "a = 1\n";
    auto cooked = cook_while_locked(source, [] { return false; });
    ASSERT_FALSE(cooked.ok()) << "the cook waited until the lock was let go";
    EXPECT_EQ(only_io_error(cooked.error()), kStoppedHold);
    EXPECT_GT(test::wait_check.interrupted_asks, 0);
}

// The file a cook gives on, which the document maps for as long as it lives,
// is no longer locked: cooks that wait for it go on at once, whatever becomes
// of the document.
TEST_F(CacheInstallTest, TheFileACookGivesOnIsNoLongerLocked) {
    const std::string cache = path("cfg.qim.bin");
    struct Handover {
        const char* what;
        std::function<FileDescriptor(TempCacheFile&&)> give;
    };
    const std::vector<Handover> handovers = {
        {"installed as the cache",
         [&](TempCacheFile&& temp) {
             auto installed = std::move(temp).install_as(cache);
             EXPECT_TRUE(installed.ok());
             return installed.ok() ? std::move(*installed) : FileDescriptor();
         }},
        {"taken out of the folder", [](TempCacheFile&& temp) { return std::move(temp).take_unlisted(); }},
    };
    for (const Handover& handover : handovers) {
        auto temp = TempCacheFile::hold(path("cfg.qim.qim.bin.tmp"), ::geteuid());
        ASSERT_TRUE(temp.ok() && temp->has_value()) << handover.what;
        ASSERT_TRUE((*temp)->write(std::vector<std::uint8_t>{1, 2, 3}).ok()) << handover.what;
        const FileDescriptor given = handover.give(std::move(**temp));
        ASSERT_GE(given.get(), 0) << handover.what;
        // A second open of that very file, as a waiting cook has.
        const std::string same_file = "/proc/self/fd/" + std::to_string(given.get());
        const FileDescriptor waiter(::open(same_file.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(waiter.get(), 0) << handover.what;
        EXPECT_EQ(::flock(waiter.get(), LOCK_EX | LOCK_NB), 0) << handover.what << ": " << std::strerror(errno);
    }
}

// The cook's own file is readable by its owner alone from the moment it is
// created, whatever the umask: another user's descriptor opened before the
// cook knows who may read its bytes would let them read on.
TEST_F(CacheInstallTest, TheTemporaryFileIsTheOwnersAloneFromItsCreation) {
    const mode_t before = ::umask(0);
    auto temp = TempCacheFile::hold(path("cfg.qim.qim.bin.tmp"), ::geteuid());
    ::umask(before);
    ASSERT_TRUE(temp.ok() && temp->has_value());
    struct stat info {};
    ASSERT_EQ(::fstat((*temp)->fd(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A cook that finds another cook's file at the temporary path waits for it,
// and once that cook has renamed it over the cache, gives no file of its own:
// the caller looks at the cache that cook left.
TEST_F(CacheInstallTest, AHoldThatWaitedForAnotherCookGivesNoFile) {
    const std::string temp = path("cfg.qim.qim.bin.tmp");
    const std::string cache = path("cfg.qim.bin");
    const int cooking = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(cooking, 0);
    ASSERT_EQ(::flock(cooking, LOCK_EX), 0);
    std::thread other_cook([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::rename(temp.c_str(), cache.c_str()), 0);
        ::flock(cooking, LOCK_UN);
        // Still open, as a cook's file stays open in the mapping it gave.
    });
    auto held = TempCacheFile::hold(temp, ::geteuid());
    other_cook.join();
    ::close(cooking);
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(held->has_value());
    EXPECT_FALSE(std::filesystem::exists(temp));
}

// A cook that ends without installing its file (its compile failed) tells
// the cooks waiting for it so, and each compiles for itself rather than all
// of them taking turns at the path. A cook that ends with its file empty and
// unmarked (it found the cache another cook had just left) tells them only
// to look again.
TEST_F(CacheInstallTest, AHoldBehindACookThatLeftNoCacheSaysSo) {
    const std::string temp = path("cfg.qim.qim.bin.tmp");
    for (const bool failed : {true, false}) {
        auto cook = TempCacheFile::hold(temp, ::geteuid());
        ASSERT_TRUE(cook.ok() && cook->has_value());
        std::thread other_cook([owned = std::move(**cook), failed]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (failed) owned.mark_ended_without_cache();
            const TempCacheFile ended = std::move(owned);  // removed, not installed
        });
        auto held = TempCacheFile::hold(temp, ::geteuid());
        other_cook.join();
        if (failed) {
            ASSERT_FALSE(held.ok());
            EXPECT_EQ(held.error().kind, HoldFailure::Kind::CookLeftNothing);
            EXPECT_FALSE(std::filesystem::exists(temp));
        } else {
            ASSERT_TRUE(held.ok());
            EXPECT_FALSE(held->has_value());
        }
    }
}

// A file that nobody holds any more is left over from a cook that ended
// without removing it: it is removed and the path held anew.
TEST_F(CacheInstallTest, AnAbandonedFileAtTheTemporaryPathIsTakenOver) {
    const std::string temp = path("cfg.qim.qim.bin.tmp");
    std::ofstream(temp) << "left behind";
    const FileDescriptor left(::open(temp.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(left.get(), 0);
    auto held = TempCacheFile::hold(temp, ::geteuid());
    ASSERT_TRUE(held.ok() && held->has_value());
    struct stat now {}, old {};
    ASSERT_EQ(::fstat((*held)->fd(), &now), 0);
    ASSERT_EQ(::fstat(left.get(), &old), 0);
    EXPECT_EQ(now.st_size, 0);
    EXPECT_EQ(old.st_nlink, 0u);
}

// Another user's load may remove a cook's file from the path without waiting
// for it; the cook then installs nothing, and its bytes still serve its load.
TEST_F(CacheInstallTest, AFileRemovedFromItsPathIsGivenWithoutBeingInstalled) {
    const std::string temp = path("cfg.qim.qim.bin.tmp");
    const std::string cache = path("cfg.qim.bin");
    auto held = TempCacheFile::hold(temp, ::geteuid());
    ASSERT_TRUE(held.ok() && held->has_value());
    ASSERT_TRUE((*held)->write(std::vector<std::uint8_t>{1, 2, 3}).ok());
    ASSERT_EQ(::unlink(temp.c_str()), 0);
    std::ofstream(temp) << "someone else's";
    auto given = std::move(**held).install_as(cache);
    ASSERT_TRUE(given.ok());
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_EQ(read_file(temp), "someone else's");
    char bytes[4] = {};
    EXPECT_EQ(::pread(given->get(), bytes, sizeof bytes, 0), 3);
    EXPECT_EQ(bytes[2], 3);
}

// Many processes cooking one source at the same moment all succeed, and the
// cache they leave behind is valid and holds the source's values.
TEST_F(CacheInstallTest, ConcurrentCooksAllSucceed) {
    const std::string source = path("shared.qiml");
    {
        std::ofstream out(source);
        for (int i = 0; i < 20000; ++i) out << "key" << i << " = value" << i << "\n";
    }
    expect_processes_succeed_at_once(8, [&](int) {
        int failures = 0;
        for (int round = 0; round < 5; ++round) {
            if (!QimCompiler::cook(source).ok()) ++failures;
            auto loaded = QimLoader::load_fast(source);
            if (!loaded.ok() || loaded->get("key19999") != "value19999") ++failures;
        }
        return failures;
    });
    auto loaded = QimLoader::load_fast(source);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->get("key0"), "value0");
    EXPECT_EQ(loaded->get("key12345"), "value12345");
}

// A FIFO where the temporary file goes must not stall the cook waiting for a
// reader; the cook puts a file of its own there instead. Run in a child so
// that a stall cannot hang the suite.
TEST_F(CacheInstallTest, AFifoAtTheTemporaryPathIsReplacedWithoutBlocking) {
    const std::string source = path("cfg.qiml");
    std::ofstream(source) << "a = 1\n";
    ASSERT_EQ(mkfifo(path("cfg.qim.qim.bin.tmp").c_str(), 0600), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(10);
        auto cooked = QimCompiler::cook(source);
        auto loaded = QimLoader::load_fast(source);
        _exit(cooked.ok() && loaded.ok() && loaded->get("a") == "1" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path("cfg.qim.qim.bin.tmp"))));
}

// What another user, or a mistake, may leave at the temporary path. The cook
// writes through none of it: it puts a file of its own there, and that file
// becomes the cache.
TEST_F(CacheInstallTest, AForeignEntryAtTheTemporaryPathIsReplacedNotWrittenThrough) {
    struct ForeignEntry {
        const char* what;
        std::function<void(const std::string& temp)> make;
        bool needs_root;
    };
    const std::string victim = path("victim");
    const std::string absent = path("absent");
    const std::vector<ForeignEntry> entries = {
        {"a link to another file",
         [&](const std::string& temp) { ASSERT_EQ(symlink(victim.c_str(), temp.c_str()), 0); }, false},
        {"a link to no file",
         [&](const std::string& temp) { ASSERT_EQ(symlink(absent.c_str(), temp.c_str()), 0); }, false},
        {"a second name of another file",
         [&](const std::string& temp) { ASSERT_EQ(link(victim.c_str(), temp.c_str()), 0); }, false},
        {"a file of another user",
         [&](const std::string& temp) {
             std::ofstream(temp) << "left behind";
             ASSERT_EQ(chown(temp.c_str(), 65534, 65534), 0);
         },
         true},
    };
    const std::string source = path("cfg.qiml");
    const std::string cache = path("cfg.qim.bin");
    const std::string temp = path("cfg.qim.qim.bin.tmp");
    const std::string text = "a = 1\nb = two\n";
    std::ofstream(source) << text;
    const ArchiveBytes expected = *archive_blob(*compile_text(text));
    for (const ForeignEntry& entry : entries) {
        if (entry.needs_root && geteuid() != 0) continue;
        std::ofstream(victim, std::ios::trunc) << "precious";
        std::filesystem::remove(cache);
        entry.make(temp);

        auto cooked = QimCompiler::cook(source);
        ASSERT_TRUE(cooked.ok()) << entry.what << ": " << cooked.error().front().short_message();
        EXPECT_EQ(read_file(victim), "precious") << entry.what;
        struct stat victim_info {};
        ASSERT_EQ(stat(victim.c_str(), &victim_info), 0);
        EXPECT_EQ(victim_info.st_nlink, 1u) << entry.what;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(absent))) << entry.what;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp))) << entry.what;
        struct stat cache_info {};
        ASSERT_EQ(lstat(cache.c_str(), &cache_info), 0);
        EXPECT_TRUE(S_ISREG(cache_info.st_mode)) << entry.what;
        EXPECT_EQ(cache_info.st_nlink, 1u) << entry.what;
        EXPECT_EQ(cache_info.st_uid, geteuid()) << entry.what;
        EXPECT_EQ(read_file(cache), std::string(expected.begin(), expected.end())) << entry.what;
    }
}

// A file that stands at the temporary path, even a regular one of this user
// with no other name (left by an earlier cook), is replaced, never written:
// whoever still holds it open, or had it unlinked from another name a moment
// before, keeps reading what it held.
TEST_F(CacheInstallTest, AFileLeftAtTheTemporaryPathIsReplacedNotRewritten) {
    const std::string source = path("cfg.qiml");
    const std::string temp = path("cfg.qim.qim.bin.tmp");
    std::ofstream(source) << "a = 1\n";
    std::ofstream(temp) << "left behind";
    const int held = open(temp.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);

    auto cooked = QimCompiler::cook(source);
    ASSERT_TRUE(cooked.ok()) << cooked.error().front().short_message();
    char bytes[32] = {};
    const ssize_t got = pread(held, bytes, sizeof bytes, 0);
    close(held);
    EXPECT_EQ(std::string(bytes, got > 0 ? static_cast<std::size_t>(got) : 0), "left behind");
    auto loaded = QimLoader::load_fast(source);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->get("a"), "1");
}

// Cooks that meet links and second names planted at the temporary path while
// others write there still each write a file of their own: every cook
// succeeds, every load reads the source's values, and the planted names'
// file is never written.
TEST_F(CacheInstallTest, ConcurrentCooksAmidForeignEntriesNeverShareOrWriteThroughThem) {
    const std::string source = path("shared.qiml");
    const std::string temp = path("shared.qim.qim.bin.tmp");
    const std::string victim = path("victim");
    {
        std::ofstream out(source);
        for (int i = 0; i < 2000; ++i) out << "key" << i << " = value" << i << "\n";
    }
    std::ofstream(victim) << "precious";
    expect_processes_succeed_at_once(8, [&](int p) {
        int failures = 0;
        for (int round = 0; round < 20; ++round) {
            // Planting fails when something stands there already; either way
            // the cook goes on. A second name given to the file that another
            // cook is writing makes that file foreign to the rest.
            const std::string second_name = path("second" + std::to_string(p));
            switch ((round + p) % 3) {
                case 0: (void)symlink(victim.c_str(), temp.c_str()); break;
                case 1: (void)link(victim.c_str(), temp.c_str()); break;
                default: (void)link(temp.c_str(), second_name.c_str()); break;
            }
            if (!QimCompiler::cook(source).ok()) ++failures;
            (void)unlink(second_name.c_str());
            auto loaded = QimLoader::load_fast(source);
            if (!loaded.ok() || loaded->get("key1999") != "value1999") ++failures;
        }
        return failures;
    });
    EXPECT_EQ(read_file(victim), "precious");
    auto loaded = QimLoader::load_fast(source);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->get("key0"), "value0");
}

}  // namespace
}  // namespace qiml::aot
