#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aot/flat_node.h"
#include "aot/span.h"
#include "aot/symbol_entry.h"

namespace qiml::aot {

inline constexpr std::uint32_t kCacheFormatVersion = 1;

// The compiled document as a structure of arrays: one byte pool for every key
// and value, and parallel records indexed by node number (node 0 is the root).
struct CookedAotBlob {
    std::uint32_t version = kCacheFormatVersion;
    std::string string_blob;
    std::vector<FlatNode> nodes;
    std::vector<Span> key_spans;
    std::vector<Span> value_spans;
    std::vector<SymbolEntry> hash_table;

    // The document without assignments: the root alone, no table yet.
    static CookedAotBlob empty();
};

}  // namespace qiml::aot
