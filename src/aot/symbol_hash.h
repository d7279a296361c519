#pragma once

#include <cstdint>
#include <string_view>

namespace qiml::aot {

// The fixed, unkeyed hash of a key's bytes that positions it in the cache
// file's table. Its two 32-bit halves are always equal.
std::uint64_t symbol_hash(std::string_view key);

}  // namespace qiml::aot
