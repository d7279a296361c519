#include "support/file_read_log.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>

namespace qiml {
namespace {

thread_local FileReadLog* current_log = nullptr;

// Where the kernel keeps a POSIX access ACL; it holds one only while the ACL
// says more than the mode bits.
constexpr const char* kAccessAclAttribute = "system.posix_acl_access";

bool acl_answer(ssize_t size) {
    if (size >= 0) return true;
    // No ACL, or a file system without them: the mode bits decide.
    return errno != ENODATA && errno != ENOTSUP;
}

}  // namespace

bool access_set_by_acl(int fd) { return acl_answer(::fgetxattr(fd, kAccessAclAttribute, nullptr, 0)); }

bool access_set_by_acl(const char* path) { return acl_answer(::getxattr(path, kAccessAclAttribute, nullptr, 0)); }

std::optional<ReadFile> ReadFile::of(int fd) {
    ReadFile file;
    if (::fstat(fd, &file.info) != 0) return std::nullopt;
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    // A file of no folder, or one whose path is too long to tell.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target || target[0] != '/') return std::nullopt;
    file.path.assign(target, static_cast<std::size_t>(length));
    file.access_by_acl = access_set_by_acl(fd);
    return file;
}

FileReadLog::FileReadLog() : outer_(current_log) { current_log = this; }

FileReadLog::~FileReadLog() { current_log = outer_; }

void FileReadLog::note(int fd) {
    FileReadLog* log = current_log;
    if (log == nullptr) return;
    try {
        auto file = ReadFile::of(fd);
        if (!file) {
            log->incomplete_ = true;
            return;
        }
        log->files_.push_back(std::move(*file));
    } catch (const std::bad_alloc&) {
        log->incomplete_ = true;
    }
}

}  // namespace qiml
