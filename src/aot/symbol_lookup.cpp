// Key lookup while compiling, before the hash table exists.
#include <algorithm>

#include "aot/soa_builder.h"
#include "aot/symbol_hash.h"

namespace qiml::aot {

std::size_t SoaBuilder::lower_bound_symbol_hash(std::span<const SymbolEntry> sequence,
                                                std::uint64_t target) {
    std::size_t lo = 0;
    std::size_t hi = sequence.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (sequence[mid].hash < target) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

const std::vector<SymbolEntry>& SoaBuilder::symbol_index() const {
    if (indexed_symbol_count_ != symbols.size() || symbol_index_.size() != symbols.size()) {
        symbol_index_ = symbols;
        // Stable, so entries of one hash stay in push order and the first
        // pushed of a repeated key is found first.
        std::stable_sort(symbol_index_.begin(), symbol_index_.end(),
                         [](const SymbolEntry& a, const SymbolEntry& b) { return a.hash < b.hash; });
        indexed_symbol_count_ = symbols.size();
    }
    return symbol_index_;
}

std::optional<std::uint32_t> SoaBuilder::find_symbol(std::string_view name) const {
    const std::uint64_t target = symbol_hash(name);
    const std::vector<SymbolEntry>& index = symbol_index();
    for (std::size_t p = lower_bound_symbol_hash(index, target); p < index.size() && index[p].hash == target;
         ++p) {
        const std::uint32_t node = index[p].node_index;
        if (node >= key_spans.size()) continue;
        auto key = span_bytes(key_spans[node]);
        if (key.ok() && *key == name) return node;
    }
    return std::nullopt;
}

}  // namespace qiml::aot
