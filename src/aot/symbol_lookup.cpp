// Key lookup while compiling, before the hash table exists.
#include <array>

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

namespace {

// Stable LSD radix sort by hash, a byte per pass: entries of one hash keep
// their push order, so the first pushed of a repeated key is found first.
// Symbol hashes have equal halves, and then the low half alone orders them.
void sort_by_hash(std::vector<SymbolEntry>& entries) {
    bool equal_halves = true;
    for (const SymbolEntry& entry : entries) equal_halves &= (entry.hash >> 32) == (entry.hash & 0xFFFFFFFFu);
    const int passes = equal_halves ? 4 : 8;

    std::vector<SymbolEntry> scratch(entries.size());
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = 8 * pass;
        std::array<std::size_t, 257> start{};
        for (const SymbolEntry& entry : entries) ++start[((entry.hash >> shift) & 0xFF) + 1];
        for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        for (const SymbolEntry& entry : entries) scratch[start[(entry.hash >> shift) & 0xFF]++] = entry;
        entries.swap(scratch);
    }
}

}  // namespace

const std::vector<SymbolEntry>& SoaBuilder::symbol_index() const {
    if (indexed_symbol_count_ != symbols.size() || symbol_index_.size() != symbols.size()) {
        symbol_index_ = symbols;
        sort_by_hash(symbol_index_);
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
