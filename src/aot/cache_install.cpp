#include "aot/cache_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "aot/io_err.h"
#include "aot/system_call.h"
#include "support/file_io.h"

namespace qiml::aot {
namespace {

// 0 on success, otherwise the errno of the failed write.
int write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int sync_file(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// A file system that offers no locks gets the cook without one, as before
// cooks were coordinated, rather than a cache that can never be written.
int lock_exclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == ENOLCK || errno == EOPNOTSUPP) return 0;
        if (errno != EINTR) return errno;
    }
    return 0;
}

// Whether `path` still names the open file `fd`.
bool path_names_file(const std::string& path, int fd) {
    struct stat held, named;
    if (::fstat(fd, &held) != 0) return false;
    auto current = stat_path(path);
    if (!current.ok()) return false;
    named = *current;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

Result<FileDescriptor> install_cache_file(const std::string& temp, const std::string& cache,
                                          std::span<const std::uint8_t> bytes, const struct timespec& source_time) {
    for (;;) {
        // Non-blocking so that a FIFO at the temporary path cannot stall the
        // open; writes to a regular file are not affected.
        auto opened = open_path(temp, O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
        if (!opened.ok()) return io_err("failed to create temp file: " + opened.error().text);
        FileDescriptor fd(*opened);
        // Opened for reading too, which a FIFO allows: only a regular file is written.
        if (struct stat held; ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) {
            return io_err("failed to create temp file: " + os_error_text(ENXIO));
        }
        if (int failure = lock_exclusive(fd.get()); failure != 0) {
            return io_err("failed to create temp file: " + os_error_text(failure));
        }
        // A file that another cook has renamed over the cache is not ours to
        // write; the lock is released when it is closed.
        if (!path_names_file(temp, fd.get())) continue;

        if (::ftruncate(fd.get(), 0) != 0) {
            return io_err("failed to write cooked cache: " + os_error_text(errno));
        }
        if (int failure = write_all(fd.get(), bytes.data(), bytes.size()); failure != 0) {
            return io_err("failed to write cooked cache: " + os_error_text(failure));
        }
        // The source's time, not the time of writing, marks what the cache was made from.
        const struct timespec times[2] = {{0, UTIME_OMIT}, source_time};
        if (::futimens(fd.get(), times) != 0) {
            return io_err("failed to write cooked cache: " + os_error_text(errno));
        }
        if (int failure = sync_file(fd.get()); failure != 0) {
            return io_err("failed to sync cooked cache: " + os_error_text(failure));
        }
        // Renamed while still locked, so no other cook can write to it first.
        if (std::rename(temp.c_str(), cache.c_str()) != 0) {
            return io_err("failed to rename cooked cache: " + os_error_text(errno));
        }
        return fd;
    }
}

}  // namespace qiml::aot
