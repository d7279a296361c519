#pragma once

#include <string>
#include <string_view>

namespace qiml::aot {

// The cache beside a source: its file name's last extension replaced by
// "qim.bin", or ".qim.bin" appended when it has none (a leading "." does not
// start an extension). A path without a file name ("" or ending in "..") is
// kept as it is.
std::string cache_path(std::string_view source);

// The file a cook writes before renaming it over the cache: the cache path
// with its last extension replaced by "qim.bin.tmp" under the same rule.
std::string temp_cache_path(std::string_view cache);

}  // namespace qiml::aot
