#pragma once

#include <string>
#include <string_view>

#include "error/result.h"
#include "support/file_descriptor.h"

namespace qiml::aot {

struct QimCompiler {
    // Compiles the source into its cache file: written to the temporary path,
    // given the source's modification time as it was before the source was
    // read, flushed to disk, then renamed over the cache in one step. Gives
    // the cache path, or the errors (a failed cook leaves any old cache as it
    // was).
    static Result<std::string, ErrorList> cook(std::string_view source);

    // As `cook`, giving the cache file it wrote, open for reading: a loader
    // maps that file even when another cook has renamed its own over the
    // cache path since.
    static Result<FileDescriptor, ErrorList> cook_and_open(std::string_view source);
};

}  // namespace qiml::aot
