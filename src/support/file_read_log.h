#pragma once

#include <sys/stat.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qiml {

// One file that was read: what decides who else may read it where it is.
struct ReadFile {
    struct stat info {};
    // Its own path, links resolved, as this process sees it.
    std::string path;
    // An ACL beyond the mode bits sets who may read it (the group bits are
    // then only its mask).
    bool access_by_acl = false;

    // The file open at `fd`; nothing when its path or ACL cannot be learned.
    static std::optional<ReadFile> of(int fd);
};

// Whether an ACL beyond the mode bits sets the access of the file or folder
// at `fd` or `path`; true where that cannot be learned.
bool access_set_by_acl(int fd);
bool access_set_by_acl(const char* path);

// The files that `read_file_utf8` opens on this thread while the log is in
// scope (logs nest: an inner one hides the outer). A compiled cache holds
// what the files it was made from hold, so its cook learns from the log who
// may read all of them.
class FileReadLog {
public:
    FileReadLog();
    ~FileReadLog();
    FileReadLog(const FileReadLog&) = delete;
    FileReadLog& operator=(const FileReadLog&) = delete;

    std::span<const ReadFile> files() const { return files_; }
    // Gives up the files noted so far, for use once the log is gone.
    std::vector<ReadFile> take_files() { return std::move(files_); }
    // A file was read that could not be described: `files` misses one.
    bool incomplete() const { return incomplete_; }

    // Notes the file open at `fd` in the log in scope on this thread, if any.
    static void note(int fd);

private:
    std::vector<ReadFile> files_;
    bool incomplete_ = false;
    FileReadLog* outer_;
};

}  // namespace qiml
