#pragma once

#include <string_view>

#include "error/result.h"

namespace qiml::aot {

// True when the cache is missing or its modification time is earlier than
// the source's, at full (nanosecond) resolution; equal times are fresh.
// A source that exists but is not a regular file is an error, cache or not.
Result<bool> cache_needs_rebuild(std::string_view source, std::string_view cache);

}  // namespace qiml::aot
