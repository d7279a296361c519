#pragma once

#include <string>
#include <string_view>

#include "error/errors_kept.h"
#include "error/result.h"
#include "support/file_descriptor.h"

namespace qiml::aot {

struct QimCompiler {
    // Whether a cook that finds, once it holds the temporary file, a cache
    // that now serves the source (another process has just cooked it) maps
    // that one instead of compiling again.
    enum class Reuse { FreshCache, Never };

    // Compiles the source into its cache file: written to the temporary path,
    // given a record of the file it was made from and the source's
    // modification time, flushed to disk, then renamed over the cache in one
    // step. Where no record can be written, the time alone tells the version:
    // the cache then gets the source's time only once no later save can
    // repeat it (else an earlier one), and is not left at all where the file
    // system cannot keep that time. The cache lets read only those who may
    // read the source and every file it imports or derives from. Where
    // another user's entry at the temporary or the cache path stands in the
    // way, the source is compiled all the same and nothing is left. Gives
    // the cache path, or the errors (a failed cook leaves any old cache as it
    // was, and no temporary file).
    static Result<std::string, ErrorList> cook(std::string_view source);

    // As `cook`, giving the cache file it wrote (or, with Reuse::FreshCache,
    // the one found fresh, also once another cook it waited for is done; or
    // the compiled bytes in a file of no folder where no cache could be
    // left), open for reading: a loader maps that file even when another
    // cook has renamed its own over the cache path since. A compile that
    // fails gives the errors `errors_kept` asks for.
    static Result<FileDescriptor, ErrorList> cook_and_open(std::string_view source, Reuse reuse,
                                                           ErrorsKept errors_kept = ErrorsKept::All);
};

}  // namespace qiml::aot
