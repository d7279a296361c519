#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "aot/file_times.h"
#include "error/qiml_error.h"
#include "error/result.h"
#include "support/file_descriptor.h"

namespace qiml::aot {

// Why a cook could not hold the temporary file.
struct HoldFailure {
    QimlError error;
    // A wait for another cook's lock was stopped by the installed wait check
    // (see wait_stop.h): the cook should end at once.
    bool stopped = false;
};

// The file a cook writes before renaming it over the cache.
//
// The cook writes only a file it has just created itself (O_EXCL, never
// through a symbolic link): whatever stands at the temporary path (a file
// left by an earlier cook, a link, a second name of some file, another
// user's file, a FIFO, ...) is removed first, and the file created anew, or
// the cook fails.
//
// Several processes may cook the same source at once. Each one creates the
// temporary file and takes an exclusive lock on it; once locked, it checks
// that the temporary path still names the file it holds, and otherwise starts
// again. It keeps the lock until the file is renamed over the cache or
// removed, and lets go of it then: the lock belongs to the open file, which
// lives on in the mapping of the file the cook gives on, and the cooks that
// wait for it are not to wait for the document that maps it. A regular file
// at the path is removed only under its own lock, once the path is seen to
// name it still, so a cook in progress is waited for and its file never
// removed; anything else there is removed under a lock of the folder, one
// remover at a time. So no two cooks write one file, no installed cache is
// ever written to, and no file that was there before is written at all. The
// only files touched stay the cache and its temporary file.
class TempCacheFile {
public:
    // Creates, locks and checks the temporary file, waiting for a cook that
    // holds it meanwhile to finish.
    static Result<TempCacheFile, HoldFailure> hold(std::string temp);

    TempCacheFile(TempCacheFile&&) = default;
    TempCacheFile& operator=(TempCacheFile&&) = delete;
    // A file that was not installed is removed, whatever stopped the cook: it
    // is this cook's own, so no later cook (perhaps another user's, in a
    // sticky folder, who could not remove it) ever finds it in its way.
    ~TempCacheFile();

    int fd() const { return fd_.get(); }

    // The file system's clock when the file was created, before the source
    // was read.
    const ClockReading& created() const { return created_; }

    Status write(std::span<const std::uint8_t> bytes);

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
    // renames over the cache meanwhile.
    // `while_held` runs on the installed file before the lock goes, so that
    // the cooks waiting for it find the cache only as it is left.
    Result<FileDescriptor> install_as(const std::string& cache,
                                      const std::function<void(int fd)>& while_held = {}) &&;

    // Removes the file from its folder and gives it, open: its bytes serve
    // the caller, and no later load finds them.
    FileDescriptor take_unlisted() &&;

private:
    TempCacheFile(std::string path, FileDescriptor fd, const ClockReading& created)
        : path_(std::move(path)), fd_(std::move(fd)), created_(created) {}

    // Unlinks the file, while the temporary path still names it.
    void remove_from_folder();
    // Ends this cook's hold, once the path no longer names the file.
    void let_go_of_lock();
    FileDescriptor unlocked_file() &&;

    std::string path_;
    FileDescriptor fd_;
    ClockReading created_;
};

}  // namespace qiml::aot
