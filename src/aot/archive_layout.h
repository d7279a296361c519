#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qiml::aot::layout {

// Byte layout of a cache file: five arrays end to end, each aligned for its
// records, then the 44-byte root record. No header, magic or checksum.

inline constexpr std::size_t kFlatNodeSize = 16;     // kind, parent, first_child, next_sibling
inline constexpr std::size_t kSpanSize = 8;          // start, len
inline constexpr std::size_t kSymbolEntrySize = 16;  // hash, node_index, 4 zero bytes
inline constexpr std::size_t kSymbolNodeOffset = 8;
inline constexpr std::size_t kRootSize = 44;
inline constexpr std::size_t kRootAlign = 4;

// The arrays in file order, which is also the order of their root fields.
enum ArrayId : std::size_t { kStringBlob, kNodes, kKeySpans, kValueSpans, kHashTable, kArrayCount };

inline constexpr std::array<std::size_t, kArrayCount> kElementSize = {1, kFlatNodeSize, kSpanSize,
                                                                      kSpanSize, kSymbolEntrySize};
inline constexpr std::array<std::size_t, kArrayCount> kElementAlign = {1, 4, 4, 4, 8};
inline constexpr std::array<std::string_view, kArrayCount> kArrayName = {
    "string_blob", "nodes", "key_spans", "value_spans", "hash_table"};

// Within the root record: version at 0, then (i32 offset, u32 count) per array.
inline constexpr std::size_t kVersionField = 0;
inline constexpr std::size_t offset_field(std::size_t array) { return 4 + 8 * array; }
inline constexpr std::size_t count_field(std::size_t array) { return 8 + 8 * array; }

inline constexpr std::size_t align_up(std::size_t pos, std::size_t align) {
    return (pos + align - 1) / align * align;
}

}  // namespace qiml::aot::layout
