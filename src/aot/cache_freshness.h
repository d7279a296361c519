#pragma once

#include <sys/stat.h>

#include <string_view>

#include "error/result.h"

namespace qiml::aot {

// Whether two modification times are the same, to the nanosecond.
bool same_modification_time(const struct timespec& a, const struct timespec& b);

// A cook gives the cache its source's modification time as it was before the
// source was read, so a cache is fresh only while the source still carries
// exactly that time: a source replaced by an older file, written during the
// cook, or another source with the same cache path all differ from it.
struct CacheCheck {
    bool needs_rebuild = true;
    // The source's time, which a fresh cache carries; set when a cache exists.
    struct timespec source_time {};
};

// Examines the cache and then its source (not the source when no cache
// exists). A source that exists but is not a regular file is an error.
Result<CacheCheck> check_cache(std::string_view source, std::string_view cache);

// True when the cache is missing or its modification time differs from the
// source's; the errors are those of `check_cache`.
Result<bool> cache_needs_rebuild(std::string_view source, std::string_view cache);

}  // namespace qiml::aot
