#include "aot/qim_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include "aot/cache_freshness.h"
#include "aot/cache_paths.h"
#include "aot/cooked_aot_blob.h"
#include "aot/io_err.h"
#include "aot/qim_compiler.h"
#include "aot/system_call.h"
#include "support/file_io.h"

namespace qiml::aot {

namespace {

// A cache of another version is deleted and cooked again. A cook writes the
// current version, so one rebuild suffices; the bound only matters when
// another program keeps replacing the file.
constexpr int kMaxVersionRebuilds = 2;

}  // namespace

Result<MappedQim, ErrorList> QimLoader::load_fast(std::string_view source) {
    for (int rebuilds = 0;; ++rebuilds) {
        const std::string cache = cache_path(source);
        auto stale = cache_needs_rebuild(source, cache);
        if (!stale.ok()) return single_error(std::move(stale).error());
        if (*stale) {
            auto cooked = QimCompiler::cook(source);
            if (!cooked.ok()) return std::move(cooked).error();
        }

        // Non-blocking so that a FIFO at the cache path cannot stall the open.
        auto fd = open_path(cache, O_RDONLY | O_NONBLOCK);
        if (!fd.ok()) {
            return single_error(io_err("failed to open cooked cache '" + cache + "': " + fd.error().text));
        }
        auto mapping = FileMapping::map_readonly(*fd);
        ::close(*fd);
        if (!mapping.ok()) {
            return single_error(io_err("failed to mmap cooked cache '" + cache + "': " + mapping.error().text));
        }
        auto mapped = MappedQim::adopt(std::move(*mapping));
        if (!mapped.ok()) {
            return single_error(QimlError(
                DirectiveError{"load_fast", "invalid cooked archive '" + cache + "': " + mapped.error()}));
        }
        const std::uint32_t version = mapped->archived().version;
        if (version == kCacheFormatVersion) return std::move(*mapped);
        if (rebuilds == kMaxVersionRebuilds) {
            return single_error(QimlError(DirectiveError{
                "load_fast", "invalid cooked archive '" + cache + "': unsupported version " +
                                 std::to_string(version)}));
        }

        // Another format version: drop the mapping, delete the file (a failure
        // to delete is ignored), cook, and start again.
        { MappedQim released = std::move(*mapped); }
        if (unusable_path_reason(cache).empty()) ::unlink(cache.c_str());
        auto cooked = QimCompiler::cook(source);
        if (!cooked.ok()) return std::move(cooked).error();
    }
}

}  // namespace qiml::aot
