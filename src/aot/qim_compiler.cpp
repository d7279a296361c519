#include "aot/qim_compiler.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "aot/archive_blob.h"
#include "aot/cache_access.h"
#include "aot/cache_freshness.h"
#include "aot/cache_install.h"
#include "aot/cache_paths.h"
#include "aot/cache_source.h"
#include "aot/compile_text.h"
#include "aot/file_reach.h"
#include "aot/file_times.h"
#include "aot/source_record.h"
#include "aot/system_call.h"
#include "error/render_context.h"
#include "support/file_read_log.h"

namespace qiml::aot {

Result<std::string, ErrorList> QimCompiler::cook(std::string_view source) {
    auto cooked = cook_and_open(source, Reuse::Never);
    if (!cooked.ok()) return std::move(cooked).error();
    return cache_path(source);
}

namespace {

struct CompiledSource {
    SourceSnapshot snapshot;
    ArchiveBytes bytes;
    // The other files that compiling it read: all of them, unless it missed one.
    std::vector<ReadFile> other_files;
    bool missed_a_file = false;

    bool reads_other_files() const { return missed_a_file || !other_files.empty(); }
};

// The resolved path of the folder that holds `cache`; empty when unknown.
std::string resolved_folder_of(const std::string& cache) {
    const std::filesystem::path folder = std::filesystem::path(cache).parent_path();
    const char* named = folder.empty() ? "." : folder.c_str();
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(named, nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// Who may read the cache at `cache` made from `compiled`: no one who may not
// read the source and every file that compiling it read; the owner alone
// where any of them cannot be described.
CacheAccess access_of(const CompiledSource& compiled, const std::string& cache) {
    if (compiled.missed_a_file) return CacheAccess{};
    try {
        const auto source = ReadFile::of(compiled.snapshot.file.get());
        const std::string cache_folder = resolved_folder_of(cache);
        if (!source || cache_folder.empty()) return CacheAccess{};
        const gid_t group = source->info.st_gid;
        std::vector<struct stat> others;
        others.reserve(compiled.other_files.size());
        for (const ReadFile& file : compiled.other_files) others.push_back(as_reached(file, cache_folder, group));
        return cache_access_for(as_reached(*source, cache_folder, group), others, process_umask());
    } catch (const std::bad_alloc&) {
        return CacheAccess{};
    }
}

Result<CompiledSource, ErrorList> compile_source(std::string_view source, ErrorsKept kept) {
    auto snapshot = read_source(source);
    if (!snapshot.ok()) return single_error(std::move(snapshot).error());
    FileReadLog other_files;
    auto blob = [&] {
        // Reports rendered while the file is evaluated quote the file, not
        // the document the thread had in hand; the caller's pair comes back.
        ErrorRenderContextGuard guard = push_error_render_context(source, snapshot->text);
        return compile_text(snapshot->text, kept);
    }();
    if (!blob.ok()) {
        // The errors point at lines of this file: they carry its name and
        // text, so they render against it whatever document is in hand.
        ErrorList errors = std::move(blob).error();
        auto origin = std::make_shared<const ErrorOrigin>(std::string(source), std::move(snapshot->text));
        for (QimlError& error : errors) error = std::move(error).with_origin_if_absent(origin);
        return errors;
    }
    auto bytes = archive_blob(*blob);
    if (!bytes.ok()) {
        return single_error(
            QimlError(DirectiveError{"cook", "failed to archive cooked output: " + bytes.error()}));
    }
    const bool missed_a_file = other_files.incomplete();
    return CompiledSource{std::move(*snapshot), std::move(*bytes), other_files.take_files(), missed_a_file};
}

// Bytes compiled for one load alone, in a file of no folder.
Result<FileDescriptor, ErrorList> unlisted(const CompiledSource& compiled) {
    auto file = unlisted_file_of(compiled.bytes);
    if (!file.ok()) return single_error(std::move(file).error());
    return std::move(*file);
}

// Serves a load that may leave no cache file: the source compiled into a
// file of no folder.
Result<FileDescriptor, ErrorList> compile_unlisted(std::string_view source, ErrorsKept kept) {
    auto compiled = compile_source(source, kept);
    if (!compiled.ok()) return std::move(compiled).error();
    return unlisted(*compiled);
}

// Which of the source's times no later change can give it again, read on
// the clock of the temporary file, which was created before the source was
// read. A source changed within the clock tick of its read is waited for,
// where the clock can pass that tick within a short wait, and is read again.
SettledTimes settle(TempCacheFile& temp, const SourceSnapshot& snapshot) {
    const struct stat& read = snapshot.info;
    const SettledTimes settled = settled_times(read, temp.created());
    if (settled.change || !settles_by_waiting(read, temp.created())) return settled;
    const auto later = temp.wait_for_clock_past(read.st_ctim);
    if (!later || !file_holds(snapshot.file.get(), read, snapshot.digest)) return settled;
    return settled_times(read, *later);
}

// A time no version of the source can be given by a save: before both the
// source's own and the clock's (two seconds before, as FAT keeps times).
struct timespec unmatched_time(const struct stat& source, const ClockReading& clock) {
    struct timespec time = earlier(source.st_mtim, clock.time) ? source.st_mtim : clock.time;
    // A file system may report any time; at the start of the range, this
    // one may match, and the cache is then not left.
    if (time.tv_sec >= std::numeric_limits<time_t>::min() + 2) time.tv_sec -= 2;
    return time;
}

// Whether the time a cache kept (which the file system may have rounded, or
// left as it was) lets the rule for caches without a record tell the version
// it was made from: the source's own time once no later save can repeat it,
// or a time before any that a save can give.
bool marks_its_version(const struct timespec& kept, const struct stat& source, const SettledTimes& settled,
                       const ClockReading& clock) {
    if (same_time(kept, source.st_mtim)) return settled.modification;
    return earlier(kept, source.st_mtim) && earlier(kept, clock.time);
}

// A file renamed over the source during the cook may have been saved within
// the tick of the version read, and so carry its time: the installed cache
// then gives up that time, so that the next load compiles again.
void forget_time_if_replaced(int cache_fd, std::string_view source, const struct stat& read,
                             const struct timespec& unmatched) {
    if (auto now = stat_path(source); now.ok() && same_metadata(*now, read)) return;
    const struct timespec times[2] = {read.st_atim, unmatched};
    ::futimens(cache_fd, times);
}

// The modification time of a temporary file not yet written: one no save of
// the source can give it, as the system clock tells (which runs ahead of any
// file system's clock, never behind it).
struct timespec unfinished_time(const struct stat& source) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return unmatched_time(source, ClockReading{source.st_dev, now});
}

// Compiles the source into the held temporary file and installs it as the cache.
Result<FileDescriptor, ErrorList> cook_into(TempCacheFile& temp, std::string_view source, const std::string& cache,
                                            ErrorsKept errors_kept) {
    auto compiled = compile_source(source, errors_kept);
    if (!compiled.ok()) {
        temp.mark_ended_without_cache();
        return std::move(compiled).error();
    }
    const SourceSnapshot& snapshot = compiled->snapshot;
    const struct stat& read = snapshot.info;
    if (auto written = temp.write(compiled->bytes); !written.ok()) {
        // Another load took the file from the path (one that could not see
        // this cook's lock, through another mount): this load is served all
        // the same.
        if (!temp.still_named()) return unlisted(*compiled);
        return single_error(std::move(written).error());
    }
    temp.restrict_to(access_of(*compiled, cache));

    const SettledTimes settled = settle(temp, snapshot);
    const bool recorded = write_source_record(temp.fd(), SourceRecord::of(read, snapshot.digest, settled.change));
    if (recorded) write_other_files_note(temp.fd(), snapshot.digest, compiled->reads_other_files());
    // A record decides for this library; the source's time lets a copy that
    // lost the record (cp -p) be judged by time, as earlier versions judge it.
    // Without a record (no extended attributes) the time alone decides, so
    // the cache carries the source's time only once no later save can
    // repeat it, and otherwise an earlier one, so that the next load compiles
    // again.
    const struct timespec unmatched = unmatched_time(read, temp.created());
    const bool keeps_source_time = recorded || settled.modification;
    auto kept = temp.stamp(read.st_atim, keeps_source_time ? read.st_mtim : unmatched);
    // A file this cook may not give its times (a mount that shows every file
    // as another user's) cannot be told from a later version: it serves this
    // load alone.
    if (!kept.ok()) return unlisted(*compiled);
    if (!recorded && !marks_its_version(*kept, read, settled, temp.created())) {
        // A cache that a later version's time could match is never left: the
        // file is removed as the cook ends, and the load served its bytes.
        return unlisted(*compiled);
    }

    // The cache itself changes only by the rename at the end, in one step.
    auto installed = std::move(temp).install_as(cache, [&](int cache_fd) {
        if (!recorded && settled.modification) forget_time_if_replaced(cache_fd, source, read, unmatched);
    });
    if (!installed.ok()) {
        // Another user's load removed the file from the path, or put its own
        // there, just before the rename.
        if (!temp.still_named()) return unlisted(*compiled);
        return single_error(std::move(installed).error());
    }
    // Through a mount that answers for an open file by its path (bindfs), the
    // file given may since show another: it serves only while it shows the
    // bytes written.
    if (struct stat given; ::fstat(installed->get(), &given) != 0 ||
                           given.st_size != static_cast<off_t>(compiled->bytes.size())) {
        return unlisted(*compiled);
    }
    return std::move(*installed);
}

}  // namespace

Result<FileDescriptor, ErrorList> QimCompiler::cook_and_open(std::string_view source, Reuse reuse,
                                                            ErrorsKept errors_kept) {
    // Nothing is written beside the source unless it is a regular file.
    auto named = stat_path(source);
    if (!named.ok()) return single_error(source_read_error(source, named.error().text));
    if (auto regular = require_regular_source(source, *named); !regular.ok()) {
        return single_error(std::move(regular).error());
    }

    const std::string cache = cache_path(source);
    for (;;) {
        // Another user's cache that this user may not replace: the load is
        // served without writing anything.
        if (foreign_entry_fixed_at(cache)) return compile_unlisted(source, errors_kept);

        // Held from before the source is read until the cache is in place, so
        // that loads waiting for this cook find its cache and compile nothing.
        auto temp = TempCacheFile::hold(temp_cache_path(cache), named->st_uid, unfinished_time(*named));
        if (!temp.ok()) {
            HoldFailure& failure = temp.error();
            switch (failure.kind) {
                case HoldFailure::Kind::Stopped:
                    // A wait for another cook that the embedder stopped ends the cook now.
                    return single_error(std::move(failure.error));
                case HoldFailure::Kind::Blocked:
                case HoldFailure::Kind::CookLeftNothing:
                    return compile_unlisted(source, errors_kept);
                case HoldFailure::Kind::Failed:
                    break;
            }
            // What stands at the cache path may not serve this user, who may
            // not replace it either: the load is served without writing.
            if (auto look = look_at_cache(source, cache); look.ok() && look->state == CacheLook::State::Unusable) {
                return compile_unlisted(source, errors_kept);
            }
            // The source's own faults come first, as they would with the file
            // created after the compile.
            auto compiled = compile_source(source, errors_kept);
            if (!compiled.ok()) return std::move(compiled).error();
            return single_error(std::move(failure.error));
        }
        // Either another cook has just finished, or one may have finished
        // since the caller looked: the cache it left may serve.
        if (reuse == Reuse::FreshCache) {
            auto look = look_at_cache(source, cache);
            if (!look.ok()) return single_error(std::move(look).error());
            if (look->state == CacheLook::State::Fresh) return std::move(look->file);
        }
        if (!*temp) continue;
        return cook_into(**temp, source, cache, errors_kept);
    }
}

}  // namespace qiml::aot
