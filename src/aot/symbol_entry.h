#pragma once

#include <cstdint>

#include "aot/none_index.h"

namespace qiml::aot {

// One key as the hash table sees it. A slot is empty when its node_index is
// NONE_INDEX; a hash of 0 is an ordinary hash.
struct SymbolEntry {
    std::uint64_t hash = 0;
    std::uint32_t node_index = NONE_INDEX;

    bool empty() const { return node_index == NONE_INDEX; }
    friend bool operator==(const SymbolEntry&, const SymbolEntry&) = default;
};

}  // namespace qiml::aot
