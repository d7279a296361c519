#include "aot/cache_freshness.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "aot/cache_source.h"
#include "aot/file_times.h"
#include "aot/io_err.h"
#include "aot/source_record.h"
#include "aot/system_call.h"
#include "support/file_io.h"

namespace qiml::aot {
namespace {

// Records the copy's own identity once its content is seen to match, so that
// later loads of it need its metadata only. The cache's change time is a
// reading of the clock taken before the content was read: confirmed when it
// settles the source's change time. Unconfirmed, the record is still written:
// that moves the cache's change time on, so that a later load can confirm it.
// Where the cache cannot be written, every load reads the source to compare.
void record_copy(int cache_fd, const struct stat& cache_info, const struct stat& source_info,
                 std::uint64_t digest) {
    const bool confirmed = settled_times(source_info, ClockReading::of(cache_info)).change;
    write_source_record(cache_fd, SourceRecord::of(source_info, digest, confirmed));
}

bool serves_source(int cache_fd, const struct stat& cache_info, std::string_view source,
                   const struct stat& source_info) {
    const RecordLookup found = read_source_record(cache_fd);
    switch (found.state) {
        case RecordLookup::State::Absent:
            return same_time(cache_info.st_mtim, source_info.st_mtim);
        case RecordLookup::State::Unreadable:
            return false;
        case RecordLookup::State::Present:
            break;
    }
    const SourceRecord& record = found.record;
    if (!record.may_describe(source_info)) return false;
    if (record.confirmed && record.same_file(source_info)) return true;
    // A copy made with its times, or a source whose content the cook could
    // not confirm: the content decides.
    if (!source_holds(source, source_info, record.digest)) return false;
    record_copy(cache_fd, cache_info, source_info, record.digest);
    return true;
}

}  // namespace

Result<CacheLook> look_at_cache(std::string_view source, std::string_view cache) {
    auto cache_named = stat_path(cache);
    if (!cache_named.ok()) {
        // Missing: rebuild without looking at the source.
        if (cache_named.error().error_number == ENOENT) return CacheLook{};
        return io_err("failed to stat cache '" + std::string(cache) + "': " + cache_named.error().text);
    }
    auto source_info = stat_path(source);
    if (!source_info.ok()) {
        return io_err("failed to stat source '" + std::string(source) + "': " + source_info.error().text);
    }
    // An earlier cache is no reason to serve what is there now.
    if (auto regular = require_regular_source(source, *source_info); !regular.ok()) {
        return std::move(regular).error();
    }

    // Non-blocking so that a FIFO at the cache path cannot stall the open.
    auto opened = open_path(cache, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!opened.ok()) {
        // Removed since it was looked at: as if it had never been there.
        if (opened.error().error_number == ENOENT) return CacheLook{};
        // A cache that cannot be read is replaced when stale, by its time.
        if (!same_time(cache_named->st_mtim, source_info->st_mtim)) return CacheLook{CacheLook::State::Stale, FileDescriptor(), {}};
        return io_err("failed to open cooked cache '" + std::string(cache) + "': " + opened.error().text);
    }
    CacheLook look{CacheLook::State::Stale, FileDescriptor(*opened), {}};
    if (::fstat(look.file.get(), &look.info) != 0) {
        return io_err("failed to mmap cooked cache '" + std::string(cache) + "': " + os_error_text(errno));
    }
    if (serves_source(look.file.get(), look.info, source, *source_info)) {
        look.state = CacheLook::State::Fresh;
    } else {
        look.file.reset();
    }
    return look;
}

Result<bool> cache_needs_rebuild(std::string_view source, std::string_view cache) {
    auto look = look_at_cache(source, cache);
    if (!look.ok()) return std::move(look).error();
    return look->state != CacheLook::State::Fresh;
}

}  // namespace qiml::aot
