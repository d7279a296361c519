#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "aot/cache_access.h"
#include "aot/file_times.h"
#include "error/qiml_error.h"
#include "error/result.h"
#include "support/file_descriptor.h"

namespace qiml::aot {

// Why a cook could not hold the temporary file.
struct HoldFailure {
    enum class Kind {
        // The cook fails with `error`.
        Failed,
        // A wait for another cook was stopped by the installed wait check
        // (see wait_stop.h): the cook should end at once.
        Stopped,
        // Another user's entry stands at the path, where this user may
        // neither wait for it nor remove it: the load is to compile the
        // source for itself and leave no file.
        Blocked,
        // The cook waited for ended without installing its file (its
        // compile failed, or it could leave no cache): each of its waiters
        // is to compile the source for itself at once, rather than all of
        // them queueing behind one cook after another.
        CookLeftNothing,
    };
    Kind kind = Kind::Failed;
    QimlError error;
};

// The file a cook writes before renaming it over the cache.
//
// The cook writes only a file it has just created itself (O_EXCL, never
// through a symbolic link), readable by its owner alone until the cook knows
// who may read what it holds. Whatever else stands at the temporary path is
// dealt with first, and the file created anew:
// - a regular file of this user or of the source's owner may be another
//   cook's, in progress: the cook waits until that cook is done (then the
//   caller looks at the cache again, or, where that cook left nothing,
//   compiles for itself), or, when nobody holds it, removes it;
// - another user's regular file may be that user's cook in progress, which
//   is never waited for (anyone may hold a lock for ever): it Blocks the
//   cook until it is seen abandoned (unlocked, where this user may open it,
//   or else unchanged for a minute), and is removed then;
// - anything else (a link, a FIFO, a folder, ...) is never waited for: it is
//   removed where this user may remove it;
// and where another user's entry cannot be removed, the cook is Blocked.
//
// Several processes may cook the same source at once. Each one creates the
// temporary file and takes an exclusive lock on it; once locked, it checks
// that the temporary path still names the file it holds, and otherwise starts
// again. It keeps the lock until the file is renamed over the cache or
// removed, and lets go of it then: the lock belongs to the open file, which
// lives on in the mapping of the file the cook gives on, and the cooks that
// wait for it are not to wait for the document that maps it. Waiting cooks
// watch the file, so that they look again as soon as it is renamed or
// removed, and then take a shared lock, which all of them hold at once, to
// learn that the cook has let go; so no two cooks write one file, no waiter
// waits for another, no installed cache is ever written to, and no file that
// was there before is written at all.
class TempCacheFile {
public:
    // Creates, locks and checks the temporary file of a source owned by
    // `source_owner`, giving it the modification time `unfinished` at once
    // (none where its tv_nsec is UTIME_OMIT): a time no version of the source
    // has, so that should another cook rename the file over the cache before
    // it is written, no load takes it for a cache by its time. Gives no file
    // when it has waited for another cook that is now done with the path:
    // the cache that cook left may serve.
    static Result<std::optional<TempCacheFile>, HoldFailure> hold(std::string temp, uid_t source_owner,
                                                                  const struct timespec& unfinished = {0, UTIME_OMIT});

    TempCacheFile(TempCacheFile&&) = default;
    TempCacheFile& operator=(TempCacheFile&&) = delete;
    // A file that was not installed is removed, whatever stopped the cook: it
    // is this cook's own, so no later cook (perhaps another user's, in a
    // sticky folder, who could not remove it) ever finds it in its way.
    ~TempCacheFile();

    int fd() const { return fd_.get(); }

    // Whether the temporary path still names this file: another user's load,
    // or a load through another mount that cannot see this cook's lock, may
    // have removed it or put its own there.
    bool still_named() const;

    // Tells the cooks waiting for this file, before it is removed, that this
    // cook ends without a cache (its compile failed): an empty file gets a
    // byte, and a file removed with bytes is what they take for that (see
    // CookLeftNothing). A file removed empty tells them only to look again
    // (its cook found the cache another had just left, or another waiter
    // took it for abandoned before its cook locked it).
    void mark_ended_without_cache();

    // The file system's clock when the file was created, before the source
    // was read.
    const ClockReading& created() const { return created_; }

    Status write(std::span<const std::uint8_t> bytes);

    // Gives the file the access of a cache made from those files (see
    // cache_access.h), before it is installed.
    void restrict_to(const CacheAccess& access);

    // Gives the file both times (a FUSE file system may drop a call that
    // leaves one of them as it is) and reads back the modification time
    // that the file system kept.
    Result<struct timespec> stamp(const struct timespec& accessed, const struct timespec& modified);

    // Waits, within a few clock ticks, until the file system's clock, read
    // through this file's change time, has passed `moment` (`clock_passed`),
    // and gives that reading; nothing when it does not get there in time.
    std::optional<ClockReading> wait_for_clock_past(const struct timespec& moment);

    // Flushes the file and renames it over `cache`, still locked, so no other
    // cook can write to it first. Gives the written file, open for reading,
    // so that the caller maps the very file it wrote, whatever another cook
    // renames over the cache meanwhile. The rename takes whatever the
    // temporary path names at that moment: where that was not this file
    // (another load removed it and a cook put its own there), it fails, and
    // the file it moved is left to be judged by its record and times.
    // `while_held` runs on the installed file before the lock goes, so that
    // the cooks waiting for it find the cache only as it is left.
    // Where another user's entry at `cache` cannot be replaced, or another
    // user's load has removed this file from its path, the file is given
    // without being installed: its bytes still serve the caller.
    Result<FileDescriptor> install_as(const std::string& cache,
                                      const std::function<void(int fd)>& while_held = {}) &&;

    // Removes the file from its folder and gives it, open: its bytes serve
    // the caller, and no later load finds them.
    FileDescriptor take_unlisted() &&;

private:
    TempCacheFile(std::string path, FileDescriptor fd, const ClockReading& created)
        : path_(std::move(path)), fd_(std::move(fd)), created_(created) {}

    // Whether `path` names this file, as far as can be told: a mount that
    // answers for an open file by its path (bindfs) shows whatever that path
    // names now, so once the file is written its size must match too.
    bool path_names_this_file(const std::string& path) const;
    // Unlinks the file, while the temporary path still names it.
    void remove_from_folder();
    // Ends this cook's hold, once the path no longer names the file.
    void let_go_of_lock();
    FileDescriptor unlocked_file() &&;

    std::string path_;
    FileDescriptor fd_;
    ClockReading created_;
    // How many bytes `write` wrote; none yet when negative.
    off_t written_ = -1;
};

// Whether another user's entry stands at `path` where this user cannot replace
// it (a folder with the sticky bit, such as /tmp, that is not this user's):
// a cook that would install a file there is Blocked before it writes anything.
bool foreign_entry_fixed_at(const std::string& path);

// `bytes` in a file of no folder, open for reading: what a load maps when it
// may leave no cache behind.
Result<FileDescriptor> unlisted_file_of(std::span<const std::uint8_t> bytes);

}  // namespace qiml::aot
