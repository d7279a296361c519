#include "aot/qim_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "aot/cache_freshness.h"
#include "aot/cache_paths.h"
#include "aot/cooked_aot_blob.h"
#include "aot/file_mapping.h"
#include "aot/io_err.h"
#include "aot/qim_compiler.h"
#include "aot/system_call.h"
#include "support/file_descriptor.h"
#include "support/file_io.h"

namespace qiml::aot {

namespace {

// A cache judged fresh may be replaced before it is opened, by another cook
// of this source or of another source with the same cache path. It is then
// examined again; after this many replacements the source is cooked, and the
// file that cook wrote is mapped.
constexpr int kMaxReplacedCaches = 3;

QimlError mmap_error(const std::string& cache, const SystemFailure& failure) {
    return io_err("failed to mmap cooked cache '" + cache + "': " + failure.text);
}

Result<FileMapping, ErrorList> map_cooked(std::string_view source, const std::string& cache) {
    auto cooked = QimCompiler::cook_and_open(source);
    if (!cooked.ok()) return std::move(cooked).error();
    auto mapping = FileMapping::map_readonly(cooked->get());
    if (!mapping.ok()) return single_error(mmap_error(cache, mapping.error()));
    return std::move(*mapping);
}

// Maps the cache when it carries the source's modification time, and
// otherwise cooks it and maps the file written.
Result<FileMapping, ErrorList> map_current_cache(std::string_view source, const std::string& cache) {
    for (int replaced = 0; replaced < kMaxReplacedCaches; ++replaced) {
        auto checked = check_cache(source, cache);
        if (!checked.ok()) return single_error(std::move(checked).error());
        if (checked->needs_rebuild) break;

        // Non-blocking so that a FIFO at the cache path cannot stall the open.
        auto opened = open_path(cache, O_RDONLY | O_NONBLOCK);
        if (!opened.ok()) {
            return single_error(io_err("failed to open cooked cache '" + cache + "': " + opened.error().text));
        }
        FileDescriptor fd(*opened);
        struct stat info;
        if (::fstat(fd.get(), &info) != 0) return single_error(mmap_error(cache, SystemFailure::from_errno(errno)));
        if (!same_modification_time(info.st_mtim, checked->source_time)) continue;
        auto mapping = FileMapping::map_readonly(fd.get(), info);
        if (!mapping.ok()) return single_error(mmap_error(cache, mapping.error()));
        return std::move(*mapping);
    }
    return map_cooked(source, cache);
}

}  // namespace

Result<MappedQim, ErrorList> QimLoader::load_fast(std::string_view source) {
    const std::string cache = cache_path(source);
    auto mapping = map_current_cache(source, cache);
    for (bool rebuilt = false;; rebuilt = true) {
        if (!mapping.ok()) return std::move(mapping).error();
        auto mapped = MappedQim::adopt(std::move(*mapping));
        if (!mapped.ok()) {
            return single_error(QimlError(
                DirectiveError{"load_fast", "invalid cooked archive '" + cache + "': " + mapped.error()}));
        }
        const std::uint32_t version = mapped->archived().version;
        if (version == kCacheFormatVersion) return std::move(*mapped);
        // The file a cook has just written, and mapped here, is of this version.
        if (rebuilt) {
            return single_error(QimlError(DirectiveError{
                "load_fast", "invalid cooked archive '" + cache + "': unsupported version " +
                                 std::to_string(version)}));
        }

        // Another format version: drop the mapping, delete the file (a failure
        // to delete is ignored), cook, and map what the cook wrote.
        { MappedQim released = std::move(*mapped); }
        if (unusable_path_reason(cache).empty()) ::unlink(cache.c_str());
        mapping = map_cooked(source, cache);
    }
}

}  // namespace qiml::aot
