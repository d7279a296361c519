#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "aot/mapped_qim.h"
#include "error/errors_kept.h"
#include "error/result.h"

namespace qiml::aot {

struct QimLoader {
    // Maps the cache beside `source`, cooking it first when it is missing or
    // older than the source, and again after deleting one of another format
    // version. A cache that fails the archive check is reported, not rebuilt.
    // A compile that fails gives the errors `kept` asks for.
    static Result<MappedQim, ErrorList> load_fast(std::string_view source, ErrorsKept kept = ErrorsKept::All);
    static Result<MappedQim, ErrorList> load_fast(const std::filesystem::path& source,
                                                  ErrorsKept kept = ErrorsKept::All) {
        return load_fast(std::string_view(source.native()), kept);
    }
    static Result<MappedQim, ErrorList> load_fast(const std::string& source, ErrorsKept kept = ErrorsKept::All) {
        return load_fast(std::string_view(source), kept);
    }
    static Result<MappedQim, ErrorList> load_fast(const char* source, ErrorsKept kept = ErrorsKept::All) {
        return load_fast(std::string_view(source), kept);
    }
};

}  // namespace qiml::aot
