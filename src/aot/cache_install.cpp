#include "aot/cache_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "aot/io_err.h"
#include "aot/system_call.h"
#include "support/file_io.h"
#include "support/stoppable_wait.h"

namespace qiml::aot {
namespace {

// Never through a symbolic link; non-blocking, so that a FIFO cannot stall
// the open; no device becomes the controlling terminal.
constexpr int kTempOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// A cook removes foreign entries at the temporary path at most this often
// before it gives up, so that entries planted without end cannot hold it.
constexpr int kMaxRemovals = 16;

// How long a cook waits for the file system's clock to pass a moment: well
// over the longest clock tick of a kernel (10 ms), in steps of a millisecond.
constexpr int kClockWaitSteps = 40;
constexpr std::chrono::milliseconds kClockWaitStep{1};

// Pauses between tries of a lock that another cook holds: short at first,
// for the short holds, then doubling, so that waiting out a long compile
// costs little CPU (each wake-up costs tens of microseconds, more the longer
// the process slept). The longest pause bounds how late a waiter sees that
// the cook is done.
constexpr std::chrono::nanoseconds kFirstLockPause = std::chrono::milliseconds(1);
constexpr std::chrono::nanoseconds kLastLockPause = std::chrono::milliseconds(100);

HoldFailure create_error(const std::string& reason) {
    return HoldFailure{io_err("failed to create temp file: " + reason)};
}

// A failure to lock; EINTR only when the wait check stopped the wait.
HoldFailure lock_error(int failure) {
    HoldFailure error = create_error(os_error_text(failure));
    error.stopped = failure == EINTR;
    return error;
}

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
// which a folder, or a file opened only for reading, is not (EBADF). Another
// cook may hold the lock for as long as its compile takes, so the wait may be
// stopped (Ctrl-C): a blocking flock has no form that lets signals in
// atomically, and would sleep through one that came just before it, so the
// lock is tried, and each pause between tries is a wait that the check may
// stop. EINTR when it did.
int lock_exclusive(int fd) {
    std::chrono::nanoseconds pause = kFirstLockPause;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        const int failure = errno;
        if (failure == ENOLCK || failure == EOPNOTSUPP || failure == EBADF) return 0;
        if (failure == EINTR) continue;
        if (failure != EWOULDBLOCK) return failure;
        const struct timespec sleep = {0, static_cast<long>(pause.count())};
        if (int stopped = stoppable_poll(nullptr, 0, &sleep); stopped != 0) return stopped;
        pause = std::min<std::chrono::nanoseconds>(pause * 2, kLastLockPause);
    }
}

// The only file a cook writes: one it has just created and holds, a regular
// file with no other name, so that its bytes reach no file that anyone else
// can name. Its owner is not asked: a mount may show every file under one
// fixed owner (bindfs, NFS with root squashing, CIFS or FAT with uid=).
bool single_regular_file(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_nlink == 1; }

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
Result<FileDescriptor, HoldFailure> create_own_temp(const std::string& temp) {
    auto created = open_path(temp, kTempOpenFlags | O_CREAT | O_EXCL, 0666);
    if (created.ok()) return FileDescriptor(*created);
    if (created.error().error_number == EEXIST) return FileDescriptor();
    return create_error(created.error().text);
}

// Locks the folder that holds `path`. Cooks remove entries other than regular
// files one at a time under this lock, so that no cook removes a file that
// another has just put in place of what both found there.
Result<FileDescriptor, HoldFailure> lock_folder_of(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    auto opened = open_path(folder.native(), O_RDONLY | O_DIRECTORY);
    if (!opened.ok()) return create_error(opened.error().text);
    FileDescriptor fd(*opened);
    if (int failure = lock_exclusive(fd.get()); failure != 0) return lock_error(failure);
    return fd;
}

// Unlinks the entry at the temporary path; false when it was gone already.
Result<bool, HoldFailure> unlink_entry(const std::string& temp) {
    if (::unlink(temp.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    return create_error(os_error_text(errno));
}

// Removes what stands at the temporary path; true when it removed something,
// false when the path changed meanwhile. Either way the caller then tries to
// create its own file again.
//
// A regular file there may be another cook's file in progress, so it is
// removed only under its own lock, once the path is seen to name it still: a
// cook that holds that lock renames the file over the cache, or removes it,
// before it lets go, so a cook in progress is waited for, and its file is
// never removed. What no cook ever writes (a link, a FIFO, ...) is removed
// under the folder's lock, so that no two removers, having seen the same
// entry, remove one after the other what a cook has just created there.
Result<bool, HoldFailure> remove_temp_entry(const std::string& temp) {
    auto entry = lstat_path(temp);
    if (!entry.ok()) {
        if (entry.error().error_number == ENOENT) return false;
        return create_error(entry.error().text);
    }
    if (S_ISREG(entry->st_mode)) {
        auto opened = open_path(temp, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (!opened.ok()) {
            // Renamed, removed or replaced by a link since it was looked at.
            const int failure = opened.error().error_number;
            if (failure == ENOENT || failure == ELOOP) return false;
            return create_error(opened.error().text);
        }
        FileDescriptor entry_lock(*opened);
        // Replaced by something else than a regular file since it was looked
        // at: that goes the other way, under the folder's lock.
        if (struct stat held; ::fstat(entry_lock.get(), &held) != 0 || !S_ISREG(held.st_mode)) return false;
        // Waits here for a cook in progress, with no other lock held.
        if (int failure = lock_exclusive(entry_lock.get()); failure != 0) return lock_error(failure);
        if (struct stat held; !path_names_file(temp, entry_lock.get(), held)) return false;
        return unlink_entry(temp);
    }

    auto folder = lock_folder_of(temp);
    if (!folder.ok()) return std::move(folder).error();
    // Looked at again under the lock: a cook may have created its file there
    // since (perhaps under the inode number of what was removed). What is
    // not a regular file now stays until this remover unlinks it.
    auto again = lstat_path(temp);
    if (!again.ok() || S_ISREG(again->st_mode)) return false;
    return unlink_entry(temp);
}

struct HeldFile {
    FileDescriptor fd;
    struct stat info;
};

// The temporary file, created by this cook, open, locked, and still named by
// the temporary path.
Result<HeldFile, HoldFailure> hold_temp_file(const std::string& temp) {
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
        if (int failure = lock_exclusive(fd->get()); failure != 0) return lock_error(failure);
        // Before this cook took the lock, another may have removed the file
        // from the path, or given it a second name; then the path is looked
        // at again.
        if (struct stat held; path_names_file(temp, fd->get(), held) && single_regular_file(held)) {
            return HeldFile{std::move(*fd), held};
        }
    }
}

}  // namespace

Result<TempCacheFile, HoldFailure> TempCacheFile::hold(std::string temp) {
    auto held = hold_temp_file(temp);
    if (!held.ok()) return std::move(held).error();
    return TempCacheFile(std::move(temp), std::move(held->fd), ClockReading::of(held->info));
}

TempCacheFile::~TempCacheFile() {
    if (fd_.get() < 0) return;
    remove_from_folder();
    // Closing alone would keep the lock while a copy of the descriptor lives
    // on (in a child forked meanwhile).
    let_go_of_lock();
}

void TempCacheFile::let_go_of_lock() { ::flock(fd_.get(), LOCK_UN); }

FileDescriptor TempCacheFile::unlocked_file() && {
    let_go_of_lock();
    return std::move(fd_);
}

void TempCacheFile::remove_from_folder() {
    // Only while the path still names this file: it is ours, and locked.
    if (struct stat held; path_names_file(path_, fd_.get(), held)) ::unlink(path_.c_str());
}

Status TempCacheFile::write(std::span<const std::uint8_t> bytes) {
    if (int failure = write_all(fd_.get(), bytes.data(), bytes.size()); failure != 0) {
        return io_err("failed to write cooked cache: " + os_error_text(failure));
    }
    return {};
}

Result<struct timespec> TempCacheFile::stamp(const struct timespec& accessed, const struct timespec& modified) {
    const struct timespec times[2] = {accessed, modified};
    struct stat kept;
    if (::futimens(fd_.get(), times) != 0 || ::fstat(fd_.get(), &kept) != 0) {
        return io_err("failed to write cooked cache: " + os_error_text(errno));
    }
    return kept.st_mtim;
}

std::optional<ClockReading> TempCacheFile::wait_for_clock_past(const struct timespec& moment) {
    for (int step = 0;; ++step) {
        struct stat info;
        if (::fstat(fd_.get(), &info) != 0) return std::nullopt;
        if (clock_passed(moment, info.st_ctim)) return ClockReading::of(info);
        if (step == kClockWaitSteps) return std::nullopt;
        std::this_thread::sleep_for(kClockWaitStep);
        // Giving the file its own times again moves its change time to the
        // clock's now.
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(fd_.get(), times) != 0) return std::nullopt;
    }
}

Result<FileDescriptor> TempCacheFile::install_as(const std::string& cache,
                                                 const std::function<void(int fd)>& while_held) && {
    if (int failure = sync_file(fd_.get()); failure != 0) {
        return io_err("failed to sync cooked cache: " + os_error_text(failure));
    }
    // Under the protocol nobody removes a held file; should a program outside
    // it have done so, what stands at the path now is not renamed over the cache.
    if (struct stat held; !path_names_file(path_, fd_.get(), held)) {
        return io_err("failed to rename cooked cache: " + os_error_text(ENOENT));
    }
    if (std::rename(path_.c_str(), cache.c_str()) != 0) {
        return io_err("failed to rename cooked cache: " + os_error_text(errno));
    }
    if (while_held) while_held(fd_.get());
    return std::move(*this).unlocked_file();
}

FileDescriptor TempCacheFile::take_unlisted() && {
    remove_from_folder();
    return std::move(*this).unlocked_file();
}

}  // namespace qiml::aot
