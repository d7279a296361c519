#include "aot/cache_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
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
#include "support/file_change_watch.h"
#include "support/file_io.h"
#include "support/stoppable_wait.h"

namespace qiml::aot {
namespace {

// Never through a symbolic link; non-blocking, so that a FIFO cannot stall
// the open; no device becomes the controlling terminal.
constexpr int kTempOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
constexpr int kEntryOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
// Readable by its owner alone until the cook knows who may read its bytes:
// a descriptor opened by anyone else before then would let them read on.
constexpr mode_t kTempMode = S_IRUSR | S_IWUSR;

// How long another user's temporary file must stand unchanged before a cook
// takes it for abandoned: far longer than a cook leaves its file unchanged
// while it compiles, short enough that a file left by a stopped cook soon
// stops keeping others from the cache.
constexpr std::chrono::seconds kAbandonedAfter{60};

// How often a cook deals with what stands at the temporary path before it
// takes itself for Blocked, so that entries planted without end cannot hold
// it: removals, and entries that changed while it looked.
constexpr int kMaxRemovals = 16;
constexpr int kMaxRounds = 64;

// How long a cook waits for the file system's clock to pass a moment: well
// over the longest clock tick of a kernel (10 ms), in steps of a millisecond.
constexpr int kClockWaitSteps = 40;
constexpr std::chrono::milliseconds kClockWaitStep{1};

// Pauses between looks at another cook's file: short at first, for the short
// holds, then doubling, so that waiting out a long compile costs little CPU
// (each wake-up costs tens of microseconds). A watched file wakes the waiter
// whenever it changes, and the pause starts short again then; the longest
// pause only bounds how late a waiter sees what no change of the file shows
// (a lock let go without a close, a cook on another machine of a network
// file system), or, without a watch, any end of the cook.
constexpr std::chrono::nanoseconds kFirstPause = std::chrono::milliseconds(1);
constexpr std::chrono::nanoseconds kLastWatchedPause = std::chrono::milliseconds(250);
constexpr std::chrono::nanoseconds kLastUnwatchedPause = std::chrono::milliseconds(100);

HoldFailure create_error(const std::string& reason) {
    return HoldFailure{HoldFailure::Kind::Failed, io_err("failed to create temp file: " + reason)};
}

HoldFailure blocked(const std::string& reason) {
    return HoldFailure{HoldFailure::Kind::Blocked, io_err("failed to create temp file: " + reason)};
}

// A failure to lock; EINTR only when the wait check stopped the wait.
HoldFailure lock_error(int failure) {
    HoldFailure error = create_error(os_error_text(failure));
    if (failure == EINTR) error.kind = HoldFailure::Kind::Stopped;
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

struct timespec as_timespec(std::chrono::nanoseconds pause) {
    return {static_cast<time_t>(pause.count() / 1'000'000'000), static_cast<long>(pause.count() % 1'000'000'000)};
}

// One try of `operation` (LOCK_EX or LOCK_SH) on `fd`: 0 when taken,
// EWOULDBLOCK when another holds it, else the errno. A file system that
// offers no locks gets the cook without one, as before cooks were
// coordinated, rather than a cache that can never be written. NFS locks a
// file exclusively only through a descriptor open for writing, which a file
// opened only for reading is not (EBADF).
int try_lock(int fd, int operation) {
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return 0;
        const int failure = errno;
        if (failure == EINTR) continue;
        if (failure == ENOLCK || failure == EOPNOTSUPP || failure == EBADF) return 0;
        return failure;
    }
}

// Takes the lock of the cook's own new file, which a waiting cook may hold
// for a moment. A blocking flock has no form that lets signals in
// atomically, and would sleep through one that came just before it, so the
// lock is tried, and each pause between tries is a wait that the check may
// stop. EINTR when it did.
int lock_exclusive(int fd) {
    std::chrono::nanoseconds pause = kFirstPause;
    for (;;) {
        const int failure = try_lock(fd, LOCK_EX);
        if (failure != EWOULDBLOCK) return failure;
        const struct timespec sleep = as_timespec(pause);
        if (int stopped = stoppable_poll(nullptr, 0, &sleep); stopped != 0) return stopped;
        pause = std::min<std::chrono::nanoseconds>(pause * 2, kLastUnwatchedPause);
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
    auto created = open_path(temp, kTempOpenFlags | O_CREAT | O_EXCL, kTempMode);
    if (created.ok()) return FileDescriptor(*created);
    if (created.error().error_number == EEXIST) return FileDescriptor();
    return create_error(created.error().text);
}

// How a wait for another cook's file ended.
enum class CookWait {
    // The file left the path (renamed over the cache, or removed) and its
    // cook has let go of it.
    Done,
    // Nobody held the file, which the path still names: left by a cook that
    // ended without removing it. The waiter holds it, locked.
    Abandoned,
};

// Waits until the cook that holds `fd`, the file the temporary path named, is
// done with it. The lock is tried at each look: exclusive while the path
// names the file (so a file nobody holds is found abandoned), shared once it
// no longer does (the cook lets go at once then, and waiters take the shared
// lock together, none waiting for another's look).
Result<CookWait, HoldFailure> wait_for_cook(const std::string& temp, int fd) {
    FileChangeWatch watch(fd);
    const std::chrono::nanoseconds longest = watch.active() ? kLastWatchedPause : kLastUnwatchedPause;
    std::chrono::nanoseconds pause = kFirstPause;
    for (;;) {
        struct stat held;
        const bool named = path_names_file(temp, fd, held);
        const int failure = try_lock(fd, named ? LOCK_EX : LOCK_SH);
        if (failure == 0) return named && path_names_file(temp, fd, held) ? CookWait::Abandoned : CookWait::Done;
        if (failure != EWOULDBLOCK) return lock_error(failure);
        bool changed = false;
        if (int stopped = watch.wait(as_timespec(pause), changed); stopped != 0) return lock_error(stopped);
        pause = changed ? kFirstPause : std::min(pause * 2, longest);
    }
}

// Whether the file was changed within the last kAbandonedAfter, or in what
// the system clock takes for the future.
bool changed_lately(const struct stat& file) {
    struct timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return true;
    return now.tv_sec - file.st_ctim.tv_sec < kAbandonedAfter.count();
}

enum class ForeignFile { Changed, MayBeCooking, Abandoned };

// Whether another user's regular file `entry` at the temporary path is a cook
// in progress: it is abandoned when nobody holds a lock on it, where this
// user may open it, or else once it has stood unchanged for kAbandonedAfter.
ForeignFile look_for_a_cook(const std::string& temp, const struct stat& entry) {
    auto opened = open_path(temp, kEntryOpenFlags);
    if (!opened.ok()) {
        const int failure = opened.error().error_number;
        if (failure == ENOENT || failure == ELOOP) return ForeignFile::Changed;
        return changed_lately(entry) ? ForeignFile::MayBeCooking : ForeignFile::Abandoned;
    }
    const FileDescriptor file(*opened);
    struct stat held;
    if (::fstat(file.get(), &held) != 0 || held.st_dev != entry.st_dev || held.st_ino != entry.st_ino) {
        return ForeignFile::Changed;
    }
    return try_lock(file.get(), LOCK_EX) == 0 ? ForeignFile::Abandoned : ForeignFile::MayBeCooking;
}

// Whether `path` still holds the entry `entry` described.
bool still_the_entry(const std::string& path, const struct stat& entry) {
    auto now = lstat_path(path);
    return now.ok() && now->st_dev == entry.st_dev && now->st_ino == entry.st_ino;
}

// What a cook found at the temporary path, and did about it.
enum class Cleared {
    // It removed what stood there.
    Removed,
    // What it looked at changed meanwhile.
    Changed,
    // It waited for another cook, which is now done.
    OtherCookDone,
    // It waited for another cook, which removed its file after writing to
    // it: the cook ended without leaving a cache.
    OtherCookLeftNothing,
};

// Unlinks the entry at the temporary path. Where another user's entry cannot
// be removed, the cook is Blocked.
Result<Cleared, HoldFailure> remove_entry(const std::string& temp, bool ours) {
    if (::unlink(temp.c_str()) == 0) return Cleared::Removed;
    const int failure = errno;
    if (failure == ENOENT) return Cleared::Changed;
    if (ours) return create_error(os_error_text(failure));
    return blocked(os_error_text(failure));
}

// Deals with what stands at the temporary path; either way the caller then
// tries to create its own file again (or looks at the cache, once another
// cook is done).
//
// A regular file of this user, or of the source's owner, may be a cook's file
// in progress: it is waited for, and removed only once nobody holds it and
// the path still names it, so a cook in progress is never disturbed. Anything
// else is not waited for: another user's file may be locked for ever. It is
// removed where this user may remove it; what another user left where this
// user may not remove it Blocks the cook.
Result<Cleared, HoldFailure> clear_temp_path(const std::string& temp, uid_t source_owner) {
    auto entry = lstat_path(temp);
    if (!entry.ok()) {
        if (entry.error().error_number == ENOENT) return Cleared::Changed;
        return create_error(entry.error().text);
    }
    const bool ours = entry->st_uid == ::geteuid();
    if (S_ISREG(entry->st_mode) && (ours || entry->st_uid == source_owner)) {
        auto opened = open_path(temp, kEntryOpenFlags);
        if (!opened.ok()) {
            // Renamed, removed or replaced by a link since it was looked at.
            const int failure = opened.error().error_number;
            if (failure == ENOENT || failure == ELOOP) return Cleared::Changed;
            if (failure == EACCES) {
                // Replaced since it was looked at (by the source owner's own
                // new file, which is private while its cook writes it).
                if (!still_the_entry(temp, *entry)) return Cleared::Changed;
                // The source owner's cook, which this user may not read:
                // nothing tells when it ends.
                if (!ours) return blocked(opened.error().text);
            }
            return create_error(opened.error().text);
        }
        const FileDescriptor other_cook(*opened);
        struct stat held;
        if (::fstat(other_cook.get(), &held) != 0 || held.st_dev != entry->st_dev || held.st_ino != entry->st_ino) {
            return Cleared::Changed;
        }
        auto waited = wait_for_cook(temp, other_cook.get());
        if (!waited.ok()) return std::move(waited).error();
        if (*waited == CookWait::Done) {
            // A file that a cook removed after writing to it, rather than one
            // renamed over the cache, or one that another waiter took for
            // abandoned before its cook could lock it (which is still empty).
            const bool left_nothing = ::fstat(other_cook.get(), &held) == 0 && held.st_nlink == 0 && held.st_size > 0;
            return left_nothing ? Cleared::OtherCookLeftNothing : Cleared::OtherCookDone;
        }
        // Abandoned. The source owner's file, left by a cook that was
        // stopped, may be one that only its owner may remove (in a sticky
        // folder): then it Blocks this cook.
        return remove_entry(temp, ours);
    }

    // Another user's file may be that user's cook in progress, which is not
    // waited for (anyone may hold a lock for ever): removing it would send
    // that cook's work, or the file another cook starts there next, over the
    // cache. It Blocks this cook until it is seen to be abandoned.
    if (S_ISREG(entry->st_mode) && !ours) {
        switch (look_for_a_cook(temp, *entry)) {
            case ForeignFile::Changed:
                return Cleared::Changed;
            case ForeignFile::MayBeCooking:
                return blocked("another user's cook may be in progress");
            case ForeignFile::Abandoned:
                break;
        }
    }
    // Anything else is removed from the path without waiting. Should a cook
    // have put its own file there since it was looked at, that cook finds it
    // gone when it installs, and serves its load from the file it holds.
    return remove_entry(temp, ours);
}

struct HeldFile {
    FileDescriptor fd;
    struct stat info;
};

// The temporary file, created by this cook, open, locked, and still named by
// the temporary path; nothing once another cook is done with the path.
Result<std::optional<HeldFile>, HoldFailure> hold_temp_file(const std::string& temp, uid_t source_owner,
                                                            const struct timespec& unfinished) {
    int removals = 0;
    for (int round = 0; round < kMaxRounds; ++round) {
        auto fd = create_own_temp(temp);
        if (!fd.ok()) return std::move(fd).error();
        if (fd->get() < 0) {
            if (removals == kMaxRemovals) break;
            auto cleared = clear_temp_path(temp, source_owner);
            if (!cleared.ok()) return std::move(cleared).error();
            if (*cleared == Cleared::OtherCookDone) return std::optional<HeldFile>();
            if (*cleared == Cleared::OtherCookLeftNothing) {
                return HoldFailure{HoldFailure::Kind::CookLeftNothing, io_err("the cook waited for left no cache")};
            }
            if (*cleared == Cleared::Removed) ++removals;
            continue;
        }
        if (unfinished.tv_nsec != UTIME_OMIT) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, unfinished};
            ::futimens(fd->get(), times);
        }
        if (int failure = lock_exclusive(fd->get()); failure != 0) return lock_error(failure);
        // Before this cook took the lock, another may have removed the file
        // from the path, or given it a second name; then the path is looked
        // at again.
        if (struct stat held; path_names_file(temp, fd->get(), held) && single_regular_file(held)) {
            return std::optional<HeldFile>(HeldFile{std::move(*fd), held});
        }
    }
    return blocked(os_error_text(EEXIST));
}

// Whether an entry stands at `path` that belongs to another user.
bool entry_of_another_user(const std::string& path) {
    auto entry = lstat_path(path);
    return entry.ok() && entry->st_uid != ::geteuid();
}

}  // namespace

Result<std::optional<TempCacheFile>, HoldFailure> TempCacheFile::hold(std::string temp, uid_t source_owner,
                                                                       const struct timespec& unfinished) {
    auto held = hold_temp_file(temp, source_owner, unfinished);
    if (!held.ok()) return std::move(held).error();
    if (!*held) return std::optional<TempCacheFile>();
    HeldFile& file = **held;
    return std::optional<TempCacheFile>(
        TempCacheFile(std::move(temp), std::move(file.fd), ClockReading::of(file.info)));
}

TempCacheFile::~TempCacheFile() {
    if (fd_.get() < 0) return;
    remove_from_folder();
    // Closing alone would keep the lock while a copy of the descriptor lives
    // on (in a child forked meanwhile).
    let_go_of_lock();
}

bool TempCacheFile::path_names_this_file(const std::string& path) const {
    struct stat held;
    return fd_.get() >= 0 && path_names_file(path, fd_.get(), held) && (written_ < 0 || held.st_size == written_);
}

bool TempCacheFile::still_named() const { return path_names_this_file(path_); }

void TempCacheFile::mark_ended_without_cache() {
    // Only while the path names it: a file that another cook's rename sent
    // over the cache is left as it is.
    if (struct stat info; still_named() && ::fstat(fd_.get(), &info) == 0 && info.st_size == 0) {
        const char ended = 0;
        [[maybe_unused]] const ssize_t written = ::pwrite(fd_.get(), &ended, 1, 0);
    }
}

void TempCacheFile::let_go_of_lock() { ::flock(fd_.get(), LOCK_UN); }

FileDescriptor TempCacheFile::unlocked_file() && {
    let_go_of_lock();
    return std::move(fd_);
}

void TempCacheFile::remove_from_folder() {
    // Only while the path still names this file: it is ours, and locked.
    if (path_names_this_file(path_)) ::unlink(path_.c_str());
}

Status TempCacheFile::write(std::span<const std::uint8_t> bytes) {
    if (int failure = write_all(fd_.get(), bytes.data(), bytes.size()); failure != 0) {
        return io_err("failed to write cooked cache: " + os_error_text(failure));
    }
    written_ = static_cast<off_t>(bytes.size());
    return {};
}

void TempCacheFile::restrict_to(const CacheAccess& access) {
    struct stat info;
    if (::fstat(fd_.get(), &info) == 0) give_access(fd_.get(), info, access);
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
    // Another user's load, which may not wait for this file, may have
    // removed it from the path: it is not installed, and serves this load.
    if (!path_names_this_file(path_)) return std::move(*this).unlocked_file();
    if (std::rename(path_.c_str(), cache.c_str()) != 0) {
        const int failure = errno;
        // Another user's entry that this user may not replace (in a folder
        // with the sticky bit): this load is served without a cache.
        if (entry_of_another_user(cache)) return std::move(*this).take_unlisted();
        return io_err("failed to rename cooked cache: " + os_error_text(failure));
    }
    // The path named another file by the time of the rename.
    if (!path_names_this_file(cache)) {
        return io_err("failed to rename cooked cache: " + os_error_text(ENOENT));
    }
    if (while_held) while_held(fd_.get());
    return std::move(*this).unlocked_file();
}

FileDescriptor TempCacheFile::take_unlisted() && {
    remove_from_folder();
    return std::move(*this).unlocked_file();
}

bool foreign_entry_fixed_at(const std::string& path) {
    const uid_t self = ::geteuid();
    if (self == 0 || !entry_of_another_user(path)) return false;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    auto folder_info = stat_path(folder.native());
    return folder_info.ok() && (folder_info->st_mode & S_ISVTX) != 0 && folder_info->st_uid != self;
}

Result<FileDescriptor> unlisted_file_of(std::span<const std::uint8_t> bytes) {
    FileDescriptor file(::memfd_create("qiml-cache", MFD_CLOEXEC));
    if (file.get() < 0) return io_err("failed to create temp file: " + os_error_text(errno));
    if (int failure = write_all(file.get(), bytes.data(), bytes.size()); failure != 0) {
        return io_err("failed to write cooked cache: " + os_error_text(failure));
    }
    // Created writable by all (though no one else can open it); read-only,
    // it is mapped as a file that nobody may change.
    ::fchmod(file.get(), S_IRUSR);
    return file;
}

}  // namespace qiml::aot
