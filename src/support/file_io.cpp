#include "support/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/utf8.h"

namespace qiml {

std::string os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r returns the message, possibly not in `buffer`.
    const char* message = strerror_r(error_number, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

std::string_view unusable_path_reason(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return "file name contained an unexpected NUL byte";
    return {};
}

Result<std::string, FileReadError> read_file_utf8(std::string_view path) {
    if (auto reason = unusable_path_reason(path); !reason.empty()) return FileReadError{std::string(reason)};
    std::string path_text(path);
    int fd;
    do {
        fd = ::open(path_text.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return FileReadError{os_error_text(errno)};

    std::string content;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        content.reserve(static_cast<std::size_t>(info.st_size));
    }
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            int error_number = errno;
            ::close(fd);
            return FileReadError{os_error_text(error_number)};
        }
        if (got == 0) break;
        content.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (!utf8::is_valid(content)) return FileReadError{"stream did not contain valid UTF-8"};
    return content;
}

}  // namespace qiml
