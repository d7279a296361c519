// Comparing times of files with readings of a clock: a reading counts only on
// the file system it comes from, and only past the unit of the time it settles.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "aot/file_times.h"

using namespace qiml::aot;

namespace {

TEST(FileTimes, AClockHasPassedATimeOnlyByTheUnitItsDigitsShow) {
    struct Case {
        const char* what;
        struct timespec time;
        struct timespec reading;
        bool passed;
    } cases[] = {
        {"nanoseconds, one later", {1'700'000'059, 531'930'684}, {1'700'000'059, 531'930'685}, true},
        {"the same moment", {1'700'000'059, 531'930'684}, {1'700'000'059, 531'930'684}, false},
        {"earlier", {1'700'000'059, 531'930'684}, {1'700'000'059, 531'930'683}, false},
        {"exFAT's 10 ms, within the tick", {1'700'000'059, 530'000'000}, {1'700'000'059, 539'999'999}, false},
        {"exFAT's 10 ms, the next tick", {1'700'000'059, 530'000'000}, {1'700'000'059, 540'000'000}, true},
        // A whole second counts as FAT's two: a nanosecond clock within them
        // (another branch of a pool) proves nothing.
        {"whole seconds, within the second", {1'700'000'059, 0}, {1'700'000'059, 300'000'000}, false},
        {"whole seconds, the next second", {1'700'000'059, 0}, {1'700'000'060, 999'999'999}, false},
        {"whole seconds, two later", {1'700'000'059, 0}, {1'700'000'061, 0}, true},
        // Seconds far apart, at the ends of the range, never overflow.
        {"the whole range later", {-9'000'000'000'000'000'000, 0}, {9'000'000'000'000'000'000, 0}, true},
        {"the whole range earlier", {9'000'000'000'000'000'000, 999'999'999}, {-9'000'000'000'000'000'000, 0},
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(clock_passed(c.time, c.reading), c.passed) << c.what;
}

struct stat file_at(dev_t device, struct timespec changed, struct timespec modified) {
    struct stat info {};
    info.st_dev = device;
    info.st_ctim = changed;
    info.st_mtim = modified;
    return info;
}

TEST(FileTimes, OnlyAReadingOfTheSourcesOwnFileSystemSettlesItsTimes) {
    struct Case {
        const char* what;
        struct stat source;
        ClockReading reading;
        bool change;
        bool modification;
    } cases[] = {
        {"the clock has passed both", file_at(7, {100, 5}, {90, 0}), {7, {100, 6}}, true, true},
        {"a reading within the source's tick", file_at(7, {100, 0}, {100, 0}), {7, {100, 0}}, false, false},
        {"renamed in this tick, written before", file_at(7, {100, 5}, {97, 0}), {7, {100, 5}}, false, true},
        {"a modification time set ahead", file_at(7, {100, 5}, {200, 0}), {7, {100, 6}}, true, false},
        // Whole seconds against nanoseconds: S.000 is before S.3 on paper
        // only, and every later write in second S keeps S.000.
        {"another file system's clock", file_at(7, {100, 0}, {100, 0}), {8, {100, 300'000'000}}, false, false},
        // One device, two clocks: a pool's branch of nanoseconds, a source
        // on its branch of whole seconds.
        {"a finer clock under one device", file_at(7, {100, 0}, {100, 0}), {7, {101, 300'000'000}}, false, false},
        {"an image's fixed times", file_at(9, {1'700'000'000, 0}, {1'700'000'000, 0}), {8, {1'800'000'000, 0}},
         false, false},
    };
    for (const Case& c : cases) {
        const SettledTimes settled = settled_times(c.source, c.reading);
        EXPECT_EQ(settled.change, c.change) << c.what;
        EXPECT_EQ(settled.modification, c.modification) << c.what;
    }
}

TEST(FileTimes, OnlyAClockOfFineUnitsOnTheSourcesFileSystemIsWaitedFor) {
    const struct stat source = file_at(7, {100, 123'456'789}, {100, 0});
    EXPECT_TRUE(settles_by_waiting(source, {7, {100, 123'456'789}}));
    EXPECT_TRUE(settles_by_waiting(source, {7, {100, 1'000}}));
    EXPECT_FALSE(settles_by_waiting(source, {7, {100, 0}}));            // whole seconds
    EXPECT_FALSE(settles_by_waiting(source, {7, {100, 530'000'000}}));  // exFAT's 10 ms
    EXPECT_FALSE(settles_by_waiting(source, {8, {100, 123'456'789}}));  // another file system
    // A source of whole seconds under a clock of nanoseconds (a pool).
    EXPECT_FALSE(settles_by_waiting(file_at(7, {100, 0}, {100, 0}), {7, {100, 123'456'789}}));
}

}  // namespace
