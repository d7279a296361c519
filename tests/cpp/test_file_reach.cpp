// Who may reach a file that a cache is made from: the folders on its way that
// the cache's own path does not pass, and an ACL on the file, narrow what its
// mode bits seem to give.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aot/file_reach.h"
#include "temp_folder_test_support.h"

namespace qiml::aot {
namespace {

class FileReachTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        char* resolved = ::realpath(dir_.c_str(), nullptr);
        ASSERT_NE(resolved, nullptr);
        root_ = resolved;
        std::free(resolved);
    }
    void TearDown() override {
        // Folders left closed would keep a non-root run from removing them.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
            if (entry.is_directory()) ::chmod(entry.path().c_str(), 0755);
        }
        TempFolderTest::TearDown();
    }

    // A 0644 file at `name` (its folders made 0755), as the log would note it.
    ReadFile file_at(const std::string& name) {
        const std::filesystem::path path = root_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "a = 1\n";
        ::chmod(path.c_str(), 0644);
        ReadFile file;
        EXPECT_EQ(::stat(path.c_str(), &file.info), 0);
        file.path = path.string();
        return file;
    }
    void set_mode(const std::string& folder, mode_t mode) { ASSERT_EQ(::chmod((root_ / folder).c_str(), mode), 0); }
    std::string folder(const std::string& name) const { return (root_ / name).string(); }

    std::filesystem::path root_;
};

struct ReachCase {
    const char* what;
    const char* file;
    const char* cache_folder;
    std::vector<std::pair<const char*, mode_t>> folder_modes;
    mode_t reached;
};

TEST_F(FileReachTest, FoldersOffTheCachesPathNarrowWhoMayRead) {
    const gid_t group = ::getegid();
    const std::vector<ReachCase> cases = {
        {"beside the cache", "app/f.qiml", "app", {}, 0644},
        {"a folder all may search", "app/pub/f.qiml", "app", {}, 0644},
        {"a private folder", "app/secrets/f.qiml", "app", {{"app/secrets", 0700}}, 0600},
        {"a folder of the source's group only", "app/team/f.qiml", "app", {{"app/team", 0750}}, 0640},
        {"a folder its group may enter, not search", "app/team/f.qiml", "app", {{"app/team", 0740}}, 0600},
        {"two folders down, the upper private", "app/a/b/f.qiml", "app", {{"app/a", 0700}}, 0600},
        {"a sibling tree all may search", "other/f.qiml", "app", {{"other", 0711}}, 0644},
        {"a sibling tree others may list, not search", "other/f.qiml", "app", {{"other", 0754}}, 0640},
        // The cache's own folders guard the cache as they guard the file.
        {"the cache's own private folder", "app/f.qiml", "app", {{"app", 0700}}, 0644},
        {"a private folder above both", "app/sub/f.qiml", "app/sub", {{"app", 0700}}, 0644},
        {"the cache below the file's folder", "app/f.qiml", "app/caches", {{"app", 0700}}, 0644},
    };
    for (const ReachCase& c : cases) {
        const ReadFile file = file_at(c.file);
        std::filesystem::create_directories(root_ / c.cache_folder);
        for (const auto& [name, mode] : c.folder_modes) set_mode(name, mode);
        const struct stat reached = as_reached(file, folder(c.cache_folder), group);
        EXPECT_EQ(reached.st_mode & 0777, c.reached) << c.what;
        for (const auto& [name, mode] : c.folder_modes) set_mode(name, 0755);
    }
}

TEST_F(FileReachTest, AFileWhoseAccessAnAclSetsIsItsOwnersAlone) {
    ReadFile file = file_at("app/f.qiml");
    file.access_by_acl = true;
    EXPECT_EQ(as_reached(file, folder("app"), ::getegid()).st_mode & 0777, 0600u);
}

TEST_F(FileReachTest, AFolderThatCannotBeExaminedLetsNoOneThrough) {
    ReadFile file = file_at("app/f.qiml");
    file.path = folder("gone/f.qiml");
    EXPECT_EQ(as_reached(file, folder("app"), ::getegid()).st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace qiml::aot
