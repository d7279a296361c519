// Comparing times of files across file systems: a time kept in coarser units,
// and readings of a clock that only count on the file system they come from.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "aot/file_times.h"

using namespace qiml::aot;

namespace {

TEST(FileTimes, ATimeKeptInCoarserUnitsMatchesTheExactOneWithinAUnit) {
    struct Case {
        struct timespec exact;
        struct timespec kept;
        bool matches;
    } cases[] = {
        {{1'700'000'059, 531'930'684}, {1'700'000'059, 531'930'684}, true},  // the same time
        {{1'700'000'059, 531'930'684}, {1'700'000'059, 0}, true},            // whole seconds (squashfs, ext4)
        {{1'700'000'059, 531'930'684}, {1'700'000'058, 0}, true},            // FAT's two seconds
        {{1'700'000'059, 531'930'684}, {1'700'000'060, 0}, true},            // rounded up (zip)
        {{1'700'000'059, 531'930'684}, {1'700'000'057, 0}, false},
        {{1'700'000'059, 531'930'684}, {1'700'000'062, 0}, false},
        {{1'700'000'059, 531'930'684}, {1'700'000'059, 530'000'000}, true},  // exFAT's 10 ms
        {{1'700'000'059, 531'930'684}, {1'700'000'059, 520'000'000}, false},
        {{1'700'000'059, 531'930'684}, {1'700'000'059, 531'930'600}, true},  // NTFS's 100 ns
        {{1'700'000'059, 531'930'684}, {1'700'000'059, 531'930'685}, false},  // nanoseconds: exact only
        {{1'700'000'059, 531'930'684}, {1'700'000'059, 531'930'683}, false},
        {{1'700'000'059, 0}, {1'700'000'059, 0}, true},
        // Seconds far apart, at the ends of the range, never overflow.
        {{-9'000'000'000'000'000'000, 0}, {9'000'000'000'000'000'000, 0}, false},
        {{9'000'000'000'000'000'000, 999'999'999}, {-9'000'000'000'000'000'000, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_at_coarser_resolution(c.exact, c.kept), c.matches)
            << c.exact.tv_sec << "." << c.exact.tv_nsec << " kept as " << c.kept.tv_sec << "." << c.kept.tv_nsec;
    }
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
        {"renamed in this tick, written before", file_at(7, {100, 5}, {99, 0}), {7, {100, 5}}, false, true},
        {"a modification time set ahead", file_at(7, {100, 5}, {200, 0}), {7, {100, 6}}, true, false},
        // Whole seconds against nanoseconds: S.000 is before S.3 on paper
        // only, and every later write in second S keeps S.000.
        {"another file system's clock", file_at(7, {100, 0}, {100, 0}), {8, {100, 300'000'000}}, false, false},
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
    const struct stat source = file_at(7, {100, 0}, {100, 0});
    EXPECT_TRUE(settles_by_waiting(source, {7, {100, 123'456'789}}));
    EXPECT_TRUE(settles_by_waiting(source, {7, {100, 1'000}}));
    EXPECT_FALSE(settles_by_waiting(source, {7, {100, 0}}));            // whole seconds
    EXPECT_FALSE(settles_by_waiting(source, {7, {100, 530'000'000}}));  // exFAT's 10 ms
    EXPECT_FALSE(settles_by_waiting(source, {8, {100, 123'456'789}}));  // another file system
}

}  // namespace
