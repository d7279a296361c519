#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "support/result.h"

namespace qiml::aot {

// A failed system call: its errno (0 when the path could not be passed to the
// system at all) and the text to report, "<description> (os error N)".
struct SystemFailure {
    int error_number = 0;
    std::string text;

    static SystemFailure from_errno(int error_number);
};

// Thin wrappers that retry on EINTR and refuse paths the system cannot take.
Result<struct stat, SystemFailure> stat_path(std::string_view path);
// As `stat_path`, about a symbolic link itself rather than what it names.
Result<struct stat, SystemFailure> lstat_path(std::string_view path);
Result<int, SystemFailure> open_path(std::string_view path, int flags, mode_t mode = 0);

}  // namespace qiml::aot
