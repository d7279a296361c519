#include "aot/cache_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "aot/io_err.h"
#include "aot/system_call.h"
#include "support/file_io.h"

namespace qiml::aot {
namespace {

// Never through a symbolic link; non-blocking, so that a FIFO cannot stall
// the open; no device becomes the controlling terminal.
constexpr int kTempOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// A cook removes foreign entries at the temporary path at most this often
// before it gives up, so that entries planted without end cannot hold it.
constexpr int kMaxRemovals = 16;

QimlError create_error(const std::string& reason) { return io_err("failed to create temp file: " + reason); }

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
// NFS locks a file exclusively only through a descriptor open for writing,
// which a folder, or a file opened only for reading, is not (EBADF).
int lock_exclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EBADF) return 0;
        if (errno != EINTR) return errno;
    }
    return 0;
}

// The only file a cook writes: a regular file of this process's user with no
// other name, so that its bytes reach no file that anyone else can name.
bool own_single_file(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid();
}

// Whether `path` itself (not what a link there names) is the open file `fd`,
// whose metadata is then left in `held`.
bool path_names_file(const std::string& path, int fd, struct stat& held) {
    if (::fstat(fd, &held) != 0) return false;
    auto named = lstat_path(path);
    return named.ok() && named->st_dev == held.st_dev && named->st_ino == held.st_ino;
}

// Creates the cook's own file at the temporary path. Only a file that this
// cook has just created is ever written: a file that stood there before may
// be one that someone else can name, such as a hard link planted there, or
// one that another cook unlinked from the path while this one held it open.
// Gives no descriptor when something stands at the path.
Result<FileDescriptor> create_own_temp(const std::string& temp) {
    auto created = open_path(temp, kTempOpenFlags | O_CREAT | O_EXCL, 0666);
    if (created.ok()) return FileDescriptor(*created);
    if (created.error().error_number == EEXIST) return FileDescriptor();
    return create_error(created.error().text);
}

// Locks the folder that holds `path`. Cooks remove entries one at a time
// under this lock, so that no cook removes a file that another has just put
// in place of what both found there.
Result<FileDescriptor> lock_folder_of(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    auto opened = open_path(folder.native(), O_RDONLY | O_DIRECTORY);
    if (!opened.ok()) return create_error(opened.error().text);
    FileDescriptor fd(*opened);
    if (int failure = lock_exclusive(fd.get()); failure != 0) return create_error(os_error_text(failure));
    return fd;
}

// Removes what stands at the temporary path; true when it removed something,
// false when the path changed meanwhile. Either way the caller then tries to
// create its own file again.
//
// A regular file there may be another cook's file in progress, so it is
// removed only under its own lock, once the path is seen to name it still: a
// cook that holds that lock renames the file over the cache before it lets
// go, so a cook in progress is waited for, and its file is never removed.
// What no cook ever writes (a link, a FIFO, ...) only removers change, one at
// a time.
Result<bool> remove_temp_entry(const std::string& temp) {
    auto folder = lock_folder_of(temp);
    if (!folder.ok()) return std::move(folder).error();

    auto entry = lstat_path(temp);
    if (!entry.ok()) {
        if (entry.error().error_number == ENOENT) return false;
        return create_error(entry.error().text);
    }
    FileDescriptor entry_lock;
    if (S_ISREG(entry->st_mode)) {
        auto opened = open_path(temp, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (!opened.ok()) {
            // Renamed, removed or replaced by a link since it was looked at.
            const int failure = opened.error().error_number;
            if (failure == ENOENT || failure == ELOOP) return false;
            return create_error(opened.error().text);
        }
        entry_lock = FileDescriptor(*opened);
        if (int failure = lock_exclusive(entry_lock.get()); failure != 0) {
            return create_error(os_error_text(failure));
        }
        if (struct stat held; !path_names_file(temp, entry_lock.get(), held)) return false;
    }
    if (::unlink(temp.c_str()) != 0) {
        if (errno == ENOENT) return false;
        return create_error(os_error_text(errno));
    }
    return true;
}

// The temporary file, created by this cook, open, locked, and still named by
// the temporary path.
Result<FileDescriptor> hold_temp_file(const std::string& temp) {
    for (int removals = 0;;) {
        auto fd = create_own_temp(temp);
        if (!fd.ok()) return std::move(fd).error();
        if (fd->get() < 0) {
            if (removals == kMaxRemovals) return create_error(os_error_text(EEXIST));
            auto removed = remove_temp_entry(temp);
            if (!removed.ok()) return std::move(removed).error();
            if (*removed) ++removals;
            continue;
        }
        if (int failure = lock_exclusive(fd->get()); failure != 0) return create_error(os_error_text(failure));
        // Before this cook took the lock, another may have removed the file
        // from the path, or given it a second name; then the path is looked
        // at again.
        if (struct stat held; path_names_file(temp, fd->get(), held) && own_single_file(held)) return std::move(*fd);
    }
}

}  // namespace

Result<FileDescriptor> install_cache_file(const std::string& temp, const std::string& cache,
                                          std::span<const std::uint8_t> bytes, const struct timespec& source_time) {
    auto held = hold_temp_file(temp);
    if (!held.ok()) return std::move(held).error();
    FileDescriptor fd = std::move(*held);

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

}  // namespace qiml::aot
