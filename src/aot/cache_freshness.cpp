#include "aot/cache_freshness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "aot/cache_access.h"
#include "aot/cache_source.h"
#include "aot/file_times.h"
#include "aot/io_err.h"
#include "aot/source_imports.h"
#include "aot/source_record.h"
#include "aot/system_call.h"
#include "support/file_io.h"

namespace qiml::aot {
namespace {

// Whether the source's own file system's clock may by now have passed its
// change time, as the system clock tells (which runs ahead of the file
// system's, never behind it). Only then can a new reading settle it.
bool clock_may_settle(const struct stat& source, const ClockReading& reading) {
    if (source.st_dev != reading.device) return false;
    struct timespec now;
    return ::clock_gettime(CLOCK_REALTIME, &now) == 0 && clock_passed(source.st_ctim, now);
}

// A new reading of the clock: giving the cache its own times again moves its
// change time to the clock's now (a record set again to the value it holds
// moves nothing on ext4 or bindfs). The cache's times stay as they were.
// Nothing when the cache cannot be changed by this user or on this mount.
std::optional<ClockReading> read_clock_through(int cache_fd, const struct stat& cache_info) {
    const struct timespec times[2] = {cache_info.st_atim, cache_info.st_mtim};
    struct stat moved;
    if (::futimens(cache_fd, times) != 0 || ::fstat(cache_fd, &moved) != 0) return std::nullopt;
    return ClockReading::of(moved);
}

// Whether the cache was compiled from the source at its present modification
// time: the cache carries the source's time, and the record keeps it where
// the cache's own file system could not.
bool compiled_at_this_time(const struct stat& cache_info, const SourceRecord& record, const struct stat& source_info) {
    return same_time(cache_info.st_mtim, source_info.st_mtim) || same_time(record.modified, source_info.st_mtim);
}

// Whether the source of the bytes `content`, which are of `digest`, reads
// other files: as its cook noted, and where it noted nothing (a cache of an
// earlier version), as its text shows.
bool source_reads_other_files(int cache_fd, std::uint64_t digest, std::string content) {
    switch (read_other_files_note(cache_fd, digest)) {
        case OtherFilesNote::None:
            return false;
        case OtherFilesNote::Some:
            return true;
        case OtherFilesNote::Unknown:
            break;
    }
    auto text = utf8_file_text(std::move(content));
    return !text.ok() || reads_other_files(*text);
}

// The content decides: the source is read and compared with the record's
// digest. A source whose time moved since its cache was compiled, and whose
// values come from other files too, is compiled again whatever its digest
// says: touching it is how a user says that a file it imports or derives from
// changed. A load that can learn something from the read keeps what it
// learned, so that later loads need the metadata only: first, where the clock
// may have passed the source's change time, it takes a reading before the
// read (a reading settles only a time that was there before it); then it
// records this file's identity, confirmed when the reading settles it.
// Nothing is written when the record would stay as it is, nor for a source on
// another file system than the cache's, whose times no reading here can
// settle; where the cache cannot be written, every load reads the source.
bool source_matches_record(int cache_fd, const struct stat& cache_info, const SourceRecord& record,
                           std::string_view source, const struct stat& source_info) {
    ClockReading reading = ClockReading::of(cache_info);
    if (!settled_times(source_info, reading).change && clock_may_settle(source_info, reading)) {
        reading = read_clock_through(cache_fd, cache_info).value_or(reading);
    }
    auto content = source_content_if_holds(source, source_info, record.digest);
    if (!content) return false;
    if (!compiled_at_this_time(cache_info, record, source_info) &&
        source_reads_other_files(cache_fd, record.digest, std::move(*content))) {
        return false;
    }
    if (source_info.st_dev != reading.device) return true;
    const bool confirmed = settled_times(source_info, reading).change;
    if (confirmed != record.confirmed || !record.same_file(source_info)) {
        write_source_record(cache_fd, SourceRecord::of(source_info, record.digest, confirmed));
    }
    return true;
}

// Whether the file found at the cache path may serve this load at all, before
// what it holds is asked (see `may_serve`). A cache this user made of
// another's source serves it only while this user may still read the source.
bool may_serve_loader(const struct stat& cache_info, std::string_view source, const struct stat& source_info) {
    // The loader matters only for a cache that neither the source's owner nor
    // root owns, which spares the usual load a system call.
    const bool owner_or_root = cache_info.st_uid == source_info.st_uid || cache_info.st_uid == 0;
    const uid_t loader = owner_or_root ? cache_info.st_uid : ::geteuid();
    if (!may_serve(cache_info, source_info, loader)) return false;
    if (owner_or_root) return true;
    const std::string source_path(source);
    return ::euidaccess(source_path.c_str(), R_OK) == 0;
}

CacheLook unusable_entry() { return CacheLook{CacheLook::State::Unusable, FileDescriptor(), {}}; }

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A link at the cache path is followed only where the source's owner or root
// made it: anyone else who may write the folder could lead it anywhere.
bool link_may_lead_to_cache(const struct stat& link, const struct stat& source_info) {
    return link.st_uid == source_info.st_uid || link.st_uid == 0;
}

// Whether the cache path still holds the link `link`, after what it led to
// was opened.
bool still_the_link(std::string_view cache, const struct stat& link) {
    auto now = lstat_path(cache);
    return now.ok() && S_ISLNK(now->st_mode) && same_inode(*now, link) && now->st_uid == link.st_uid;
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
    // A copy, one whose times a builder fixed, or a source whose content the
    // cook could not confirm.
    return source_matches_record(cache_fd, cache_info, record, source, source_info);
}

}  // namespace

Result<CacheLook> look_at_cache(std::string_view source, std::string_view cache) {
    // What stands at the cache path itself: a link there is not yet followed.
    auto cache_named = lstat_path(cache);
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
    // Anything but a regular file is not a cache, and is not opened: opening
    // a device may act on it. Non-blocking and not through a link, in case
    // something else has been put in its place since.
    std::string_view opened_path = cache;
    std::string link_target;
    struct stat judged = *cache_named;
    const bool through_link = S_ISLNK(cache_named->st_mode);
    if (through_link) {
        if (!link_may_lead_to_cache(*cache_named, *source_info)) return unusable_entry();
        // What the link leads to is opened by its own name, not through the
        // link, which anyone who may write the folder could replace meanwhile.
        const std::string link(cache);
        std::unique_ptr<char, decltype(&std::free)> target(::realpath(link.c_str(), nullptr), &std::free);
        if (!target) return unusable_entry();
        link_target = target.get();
        opened_path = link_target;
        auto target_info = lstat_path(opened_path);
        if (!target_info.ok() || !S_ISREG(target_info->st_mode)) return unusable_entry();
        judged = *target_info;
    } else if (!S_ISREG(cache_named->st_mode)) {
        return unusable_entry();
    }

    auto opened = open_path(opened_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (!opened.ok()) {
        const int failure = opened.error().error_number;
        // Removed or replaced since it was looked at: as if it had never been
        // there.
        if (failure == ENOENT || failure == ELOOP) return CacheLook{};
        // Not this user's to read.
        if (failure == EACCES) return unusable_entry();
        // A cache that cannot be read is replaced when stale, by its time.
        if (!same_time(judged.st_mtim, source_info->st_mtim)) {
            return CacheLook{CacheLook::State::Stale, FileDescriptor(), {}};
        }
        return io_err("failed to open cooked cache '" + std::string(cache) + "': " + opened.error().text);
    }
    CacheLook look{CacheLook::State::Stale, FileDescriptor(*opened), {}};
    if (::fstat(look.file.get(), &look.info) != 0) {
        return io_err("failed to mmap cooked cache '" + std::string(cache) + "': " + os_error_text(errno));
    }
    if (!same_inode(look.info, judged) || (through_link && !still_the_link(cache, *cache_named))) {
        return CacheLook{};
    }
    // The source itself, named again at the cache path, is no cache of it.
    if (same_inode(look.info, *source_info)) return CacheLook{};
    if (!may_serve_loader(look.info, source, *source_info)) return unusable_entry();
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
