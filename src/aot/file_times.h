#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

namespace qiml::aot {

bool same_time(const struct timespec& a, const struct timespec& b);
bool earlier(const struct timespec& a, const struct timespec& b);

// Whether a clock that reads `reading` has left behind the tick in which a
// file was given `time`: `reading` is later by at least the unit that
// `time`'s trailing zero digits show (two seconds for whole seconds, FAT's
// unit). A clock of finer units than the file's, such as another branch's
// under one device of a pool, may read later within the file's own tick,
// while every later write there still gives `time`.
bool clock_passed(const struct timespec& time, const struct timespec& reading);

// A reading of one file system's clock: the change time it has just given a
// file, and the device of that file.
struct ClockReading {
    dev_t device = 0;
    struct timespec time {};

    static ClockReading of(const struct stat& file) { return {file.st_dev, file.st_ctim}; }
};

// Which of a source's times no later change can give it again: those the
// clock that stamps the source had passed (see `clock_passed`) when `reading`
// was taken, so that any change since gives a later time. Only a reading of
// the source's own file system counts: another one's clock may keep other
// units (whole seconds against nanoseconds), or another time altogether (an
// image whose times a build fixed), so its "later" proves nothing about the
// source's.
struct SettledTimes {
    // Then the source's identity and times vouch for its content.
    bool change = false;
    // Then a cache may carry the source's modification time for the rule
    // that judges a cache without a record by its time.
    bool modification = false;
};
SettledTimes settled_times(const struct stat& source, const ClockReading& reading);

// Whether waiting a few milliseconds can settle the source's change time:
// `reading` is of the source's own file system, and both its clock and the
// source's time keep units finer than 10 ms. A clock of whole seconds cannot
// pass a moment within such a wait, nor any clock a time of whole seconds.
bool settles_by_waiting(const struct stat& source, const ClockReading& reading);

}  // namespace qiml::aot
