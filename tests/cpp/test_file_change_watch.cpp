// A process that waits for another to finish with a file wakes when the file
// changes, not at the end of its pause.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "support/file_change_watch.h"
#include "temp_folder_test_support.h"

namespace qiml {
namespace {

class FileChangeWatchTest : public test::TempFolderTest {};

constexpr struct timespec kLongPause = {30, 0};
constexpr struct timespec kShortPause = {0, 20'000'000};

TEST_F(FileChangeWatchTest, ARenameWakesTheWaitAndQuietPassesTheTime) {
    const std::string file = path("cooking");
    std::ofstream(file) << "x";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileChangeWatch watch(fd);
    ASSERT_TRUE(watch.active());

    bool changed = true;
    EXPECT_EQ(watch.wait(kShortPause, changed), 0);
    EXPECT_FALSE(changed);

    std::thread renamer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(std::rename(file.c_str(), path("cache").c_str()), 0);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(watch.wait(kLongPause, changed), 0);
    renamer.join();
    EXPECT_TRUE(changed);
    // Woken by the rename, long before the pause would have ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    ::close(fd);
}

}  // namespace
}  // namespace qiml
