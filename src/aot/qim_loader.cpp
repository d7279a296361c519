#include "aot/qim_loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "aot/cache_freshness.h"
#include "aot/cache_paths.h"
#include "aot/cooked_aot_blob.h"
#include "aot/file_mapping.h"
#include "aot/io_err.h"
#include "aot/qim_compiler.h"
#include "support/file_io.h"

namespace qiml::aot {

namespace {

// Whether no one but this process's user or root may change the file. A
// shared mapping of a file that another user may truncate or rewrite in place
// would end this process at its next lookup (SIGBUS), so such a file is read
// into memory instead.
bool only_trusted_writers(const struct stat& info) {
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

Result<FileMapping, ErrorList> mapped(int fd, const struct stat& info, const std::string& cache) {
    auto mapping =
        only_trusted_writers(info) ? FileMapping::map_readonly(fd, info) : FileMapping::copy_readonly(fd, info);
    if (!mapping.ok()) {
        return single_error(io_err("failed to mmap cooked cache '" + cache + "': " + mapping.error().text));
    }
    return std::move(*mapping);
}

// Maps the file a cook wrote (or, when another process has just cooked the
// cache, the one found fresh once the cook held the temporary file).
Result<FileMapping, ErrorList> map_cooked(std::string_view source, const std::string& cache,
                                          QimCompiler::Reuse reuse, ErrorsKept kept) {
    auto cooked = QimCompiler::cook_and_open(source, reuse, kept);
    if (!cooked.ok()) return std::move(cooked).error();
    struct stat info;
    if (::fstat(cooked->get(), &info) != 0) {
        return single_error(io_err("failed to mmap cooked cache '" + cache + "': " + os_error_text(errno)));
    }
    return mapped(cooked->get(), info, cache);
}

// Maps the cache when it serves the source, with the metadata already read to
// judge it, and otherwise cooks it and maps what the cook gives.
Result<FileMapping, ErrorList> map_current_cache(std::string_view source, const std::string& cache,
                                                 ErrorsKept kept) {
    auto look = look_at_cache(source, cache);
    if (!look.ok()) return single_error(std::move(look).error());
    if (look->state == CacheLook::State::Fresh) {
        return mapped(look->file.get(), look->info, cache);
    }
    return map_cooked(source, cache, QimCompiler::Reuse::FreshCache, kept);
}

}  // namespace

Result<MappedQim, ErrorList> QimLoader::load_fast(std::string_view source, ErrorsKept kept) {
    const std::string cache = cache_path(source);
    auto mapping = map_current_cache(source, cache, kept);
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
        mapping = map_cooked(source, cache, QimCompiler::Reuse::Never, kept);
    }
}

}  // namespace qiml::aot
