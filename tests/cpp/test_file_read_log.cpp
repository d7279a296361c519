// A cook learns from the log every file that compiling its source read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/file_io.h"
#include "support/file_read_log.h"
#include "temp_folder_test_support.h"

namespace qiml {
namespace {

class FileReadLogTest : public test::TempFolderTest {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string file = path(name);
        std::ofstream(file) << text;
        return file;
    }
    static ino_t inode_of(const std::string& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0);
        return info.st_ino;
    }
};

TEST_F(FileReadLogTest, NotesEveryFileReadWhileInScopeAndNothingElse) {
    const std::string first = write("first.qiml", "a = 1\n");
    const std::string second = write("second.qiml", "b = 2\n");
    ASSERT_TRUE(read_file_utf8(first).ok());  // no log yet
    FileReadLog outer;
    ASSERT_TRUE(read_file_utf8(first).ok());
    {
        // An inner log hides the outer one while it lives.
        const FileReadLog inner;
        ASSERT_TRUE(read_file_utf8(second).ok());
        ASSERT_EQ(inner.files().size(), 1u);
        EXPECT_EQ(inner.files()[0].info.st_ino, inode_of(second));
    }
    EXPECT_FALSE(read_file_utf8(path("absent.qiml")).ok());  // never opened
    ASSERT_TRUE(read_file_utf8(second).ok());
    ASSERT_EQ(outer.files().size(), 2u);
    EXPECT_EQ(outer.files()[0].info.st_ino, inode_of(first));
    EXPECT_EQ(outer.files()[1].info.st_ino, inode_of(second));
    EXPECT_FALSE(outer.incomplete());
}

TEST_F(FileReadLogTest, NotesEachFilesOwnPathWithLinksResolved) {
    const std::string file = write("real.qiml", "a = 1\n");
    const std::string link = path("link.qiml");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const FileReadLog log;
    ASSERT_TRUE(read_file_utf8(link).ok());
    ASSERT_EQ(log.files().size(), 1u);
    char* resolved = ::realpath(file.c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(log.files()[0].path, resolved);
    std::free(resolved);
    EXPECT_FALSE(log.files()[0].access_by_acl);
}

}  // namespace
}  // namespace qiml
