#include "aot/cache_freshness.h"

#include <cerrno>
#include <string>

#include "aot/cache_source.h"
#include "aot/io_err.h"
#include "aot/system_call.h"

namespace qiml::aot {

bool same_modification_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

Result<CacheCheck> check_cache(std::string_view source, std::string_view cache) {
    auto cache_info = stat_path(cache);
    if (!cache_info.ok()) {
        // Missing: rebuild without looking at the source.
        if (cache_info.error().error_number == ENOENT) return CacheCheck{};
        return io_err("failed to stat cache '" + std::string(cache) + "': " + cache_info.error().text);
    }
    auto source_info = stat_path(source);
    if (!source_info.ok()) {
        return io_err("failed to stat source '" + std::string(source) + "': " + source_info.error().text);
    }
    // An earlier cache is no reason to serve what is there now.
    if (auto regular = require_regular_source(source, *source_info); !regular.ok()) {
        return std::move(regular).error();
    }
    // stat() always carries nanosecond modification times on this platform,
    // so reading them cannot fail.
    return CacheCheck{!same_modification_time(cache_info->st_mtim, source_info->st_mtim), source_info->st_mtim};
}

Result<bool> cache_needs_rebuild(std::string_view source, std::string_view cache) {
    auto checked = check_cache(source, cache);
    if (!checked.ok()) return std::move(checked).error();
    return checked->needs_rebuild;
}

}  // namespace qiml::aot
