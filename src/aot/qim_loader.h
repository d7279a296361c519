#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "aot/mapped_qim.h"
#include "error/result.h"

namespace qiml::aot {

struct QimLoader {
    // Maps the cache beside `source`, cooking it first when it is missing or
    // older than the source, and again after deleting one of another format
    // version. A cache that fails the archive check is reported, not rebuilt.
    static Result<MappedQim, ErrorList> load_fast(std::string_view source);
    static Result<MappedQim, ErrorList> load_fast(const std::filesystem::path& source) {
        return load_fast(std::string_view(source.native()));
    }
    static Result<MappedQim, ErrorList> load_fast(const std::string& source) {
        return load_fast(std::string_view(source));
    }
    static Result<MappedQim, ErrorList> load_fast(const char* source) {
        return load_fast(std::string_view(source));
    }
};

}  // namespace qiml::aot
