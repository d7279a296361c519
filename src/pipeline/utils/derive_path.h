#pragma once

#include <cstddef>
#include <string_view>

// The argument of @derive: the path of a file, then zero or more schema
// names, each after "::" ("base.qiml::Server::Client").
namespace qiml::pipeline::utils {

inline constexpr std::string_view kPathSeparator = "::";

// The file part: everything before the first "::".
inline std::string_view derive_file_path(std::string_view derive_path) {
    return derive_path.substr(0, derive_path.find(kPathSeparator));
}

// Calls `visit` with each schema name after the file part, in order; empty
// names ("base.qiml::" or "base.qiml::::S") included.
template <typename Visit>
void for_each_derive_schema_name(std::string_view derive_path, Visit&& visit) {
    std::size_t at = derive_path.find(kPathSeparator);
    while (at != std::string_view::npos) {
        const std::size_t start = at + kPathSeparator.size();
        at = derive_path.find(kPathSeparator, start);
        visit(derive_path.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    }
}

}  // namespace qiml::pipeline::utils
