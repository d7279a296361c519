#pragma once

#include <sys/stat.h>

#include <span>
#include <vector>

namespace qiml {

// The metadata of every file that `read_file_utf8` opens on this thread while
// the log is in scope (logs nest: an inner one hides the outer). A compiled
// cache holds what the files it was made from hold, so its cook learns from
// the log who may read all of them.
class FileReadLog {
public:
    FileReadLog();
    ~FileReadLog();
    FileReadLog(const FileReadLog&) = delete;
    FileReadLog& operator=(const FileReadLog&) = delete;

    std::span<const struct stat> files() const { return files_; }
    // A file was read whose metadata could not be kept: `files` misses one.
    bool incomplete() const { return incomplete_; }

    // Notes the file open at `fd` in the log in scope on this thread, if any.
    static void note(int fd);

private:
    std::vector<struct stat> files_;
    bool incomplete_ = false;
    FileReadLog* outer_;
};

}  // namespace qiml
