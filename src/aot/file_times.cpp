#include "aot/file_times.h"

#include <cstdint>

namespace qiml::aot {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// The smallest unit that a time's trailing zero digits allow its file system
// to keep, in nanoseconds; whole seconds count as FAT's two.
std::int64_t apparent_unit(const struct timespec& time) {
    if (time.tv_nsec == 0) return 2 * kNanosecondsPerSecond;
    std::int64_t unit = 1;
    while (time.tv_nsec % (unit * 10) == 0) unit *= 10;
    return unit;
}

}  // namespace

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool earlier(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool clock_passed(const struct timespec& time, const struct timespec& reading) {
    if (!earlier(time, reading)) return false;
    // Seconds far apart are not compared in nanoseconds, which could
    // overflow; their distance is taken in unsigned arithmetic, which cannot.
    const std::uint64_t seconds = static_cast<std::uint64_t>(reading.tv_sec) - static_cast<std::uint64_t>(time.tv_sec);
    if (seconds > 2) return true;
    const std::int64_t apart =
        static_cast<std::int64_t>(seconds) * kNanosecondsPerSecond + (reading.tv_nsec - time.tv_nsec);
    return apart >= apparent_unit(time);
}

SettledTimes settled_times(const struct stat& source, const ClockReading& reading) {
    if (source.st_dev != reading.device) return {};
    return {clock_passed(source.st_ctim, reading.time), clock_passed(source.st_mtim, reading.time)};
}

bool settles_by_waiting(const struct stat& source, const ClockReading& reading) {
    constexpr long kFinestCoarseUnit = 10'000'000;  // 10 ms, exFAT's
    return source.st_dev == reading.device && reading.time.tv_nsec % kFinestCoarseUnit != 0 &&
           apparent_unit(source.st_ctim) < kFinestCoarseUnit;
}

}  // namespace qiml::aot
