#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "error/qiml_error.h"
#include "error/result.h"

namespace qiml::aot {

// Writes `bytes` to the temporary file and renames it over the cache.
//
// Several processes may cook the same source at once. Each one opens the
// temporary file without truncating it and takes an exclusive lock on it;
// once locked, it checks that the temporary path still names the file it
// holds (another cook may have renamed that file over the cache meanwhile,
// and writing to it then would rewrite a cache that readers have mapped), and
// otherwise opens the path again. Only then is the file truncated, written,
// flushed and renamed. So no cook finds its temporary file gone, and no
// installed cache is ever written to. The only files touched stay the cache
// and its temporary file.
Status install_cache_file(const std::string& temp, const std::string& cache, std::span<const std::uint8_t> bytes);

}  // namespace qiml::aot
