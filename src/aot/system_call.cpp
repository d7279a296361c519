#include "aot/system_call.h"

#include <fcntl.h>

#include <cerrno>

#include "support/file_io.h"

namespace qiml::aot {

SystemFailure SystemFailure::from_errno(int error_number) {
    return SystemFailure{error_number, os_error_text(error_number)};
}

namespace {

template <int (*Stat)(const char*, struct stat*)>
Result<struct stat, SystemFailure> stat_with(std::string_view path) {
    if (auto reason = unusable_path_reason(path); !reason.empty()) return SystemFailure{0, std::string(reason)};
    const std::string path_text(path);
    struct stat info;
    if (Stat(path_text.c_str(), &info) != 0) return SystemFailure::from_errno(errno);
    return info;
}

}  // namespace

Result<struct stat, SystemFailure> stat_path(std::string_view path) { return stat_with<::stat>(path); }

Result<struct stat, SystemFailure> lstat_path(std::string_view path) { return stat_with<::lstat>(path); }

Result<int, SystemFailure> open_path(std::string_view path, int flags, mode_t mode) {
    if (auto reason = unusable_path_reason(path); !reason.empty()) return SystemFailure{0, std::string(reason)};
    const std::string path_text(path);
    int fd;
    do {
        fd = ::open(path_text.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return SystemFailure::from_errno(errno);
    return fd;
}

}  // namespace qiml::aot
