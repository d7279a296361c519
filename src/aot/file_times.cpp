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

bool same_at_coarser_resolution(const struct timespec& exact, const struct timespec& kept) {
    if (same_time(exact, kept)) return true;
    const std::int64_t unit = apparent_unit(kept);
    if (unit == 1) return false;
    // Seconds far apart are not compared in nanoseconds, which could
    // overflow; their distance is taken in unsigned arithmetic, which cannot.
    const bool later = exact.tv_sec >= kept.tv_sec;
    const auto high = static_cast<std::uint64_t>(later ? exact.tv_sec : kept.tv_sec);
    const auto low = static_cast<std::uint64_t>(later ? kept.tv_sec : exact.tv_sec);
    const std::uint64_t distance = high - low;
    if (distance > 2) return false;
    const std::int64_t seconds = later ? static_cast<std::int64_t>(distance) : -static_cast<std::int64_t>(distance);
    const std::int64_t apart = seconds * kNanosecondsPerSecond + (exact.tv_nsec - kept.tv_nsec);
    return apart < unit && -apart < unit;
}

SettledTimes settled_times(const struct stat& source, const ClockReading& reading) {
    if (source.st_dev != reading.device) return {};
    return {earlier(source.st_ctim, reading.time), earlier(source.st_mtim, reading.time)};
}

bool settles_by_waiting(const struct stat& source, const ClockReading& reading) {
    constexpr long kFinestCoarseUnit = 10'000'000;  // 10 ms, exFAT's
    return source.st_dev == reading.device && reading.time.tv_nsec % kFinestCoarseUnit != 0;
}

}  // namespace qiml::aot
