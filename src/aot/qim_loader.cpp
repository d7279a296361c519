#include "aot/qim_loader.h"

#include <unistd.h>

#include "aot/cache_freshness.h"
#include "aot/cache_paths.h"
#include "aot/cooked_aot_blob.h"
#include "aot/file_mapping.h"
#include "aot/io_err.h"
#include "aot/qim_compiler.h"
#include "support/file_io.h"

namespace qiml::aot {

namespace {

// The cache file to map: the one found fresh, or the one a cook wrote (or,
// when another process has just cooked it, found fresh once the cook held the
// temporary file).
Result<FileDescriptor, ErrorList> current_cache_file(std::string_view source, const std::string& cache) {
    auto look = look_at_cache(source, cache);
    if (!look.ok()) return single_error(std::move(look).error());
    if (look->state == CacheLook::State::Fresh) return std::move(look->file);
    return QimCompiler::cook_and_open(source, QimCompiler::Reuse::FreshCache);
}

Result<FileMapping, ErrorList> map_file(Result<FileDescriptor, ErrorList> file, const std::string& cache) {
    if (!file.ok()) return std::move(file).error();
    auto mapping = FileMapping::map_readonly(file->get());
    if (!mapping.ok()) {
        return single_error(io_err("failed to mmap cooked cache '" + cache + "': " + mapping.error().text));
    }
    return std::move(*mapping);
}

}  // namespace

Result<MappedQim, ErrorList> QimLoader::load_fast(std::string_view source) {
    const std::string cache = cache_path(source);
    auto mapping = map_file(current_cache_file(source, cache), cache);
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
        mapping = map_file(QimCompiler::cook_and_open(source, QimCompiler::Reuse::Never), cache);
    }
}

}  // namespace qiml::aot
