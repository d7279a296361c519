#include "support/file_read_log.h"

#include <new>

namespace qiml {
namespace {

thread_local FileReadLog* current_log = nullptr;

}  // namespace

FileReadLog::FileReadLog() : outer_(current_log) { current_log = this; }

FileReadLog::~FileReadLog() { current_log = outer_; }

void FileReadLog::note(int fd) {
    FileReadLog* log = current_log;
    if (log == nullptr) return;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        log->incomplete_ = true;
        return;
    }
    try {
        log->files_.push_back(info);
    } catch (const std::bad_alloc&) {
        log->incomplete_ = true;
    }
}

}  // namespace qiml
