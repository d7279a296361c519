#pragma once

#include <string>
#include <string_view>

#include "error/result.h"

namespace qiml::aot {

struct QimCompiler {
    // Compiles the source into its cache file: written to the temporary path,
    // flushed to disk, then renamed over the cache in one step. Gives the
    // cache path, or the errors (a failed cook leaves any old cache as it was).
    static Result<std::string, ErrorList> cook(std::string_view source);
};

}  // namespace qiml::aot
