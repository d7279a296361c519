// Key lookup while compiling, before the hash table exists.
#include <algorithm>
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
    if (indexed_symbol_count_ == symbols.size()) return symbol_index_;
    std::vector<SymbolEntry>& index = symbol_index_;
    index.clear();
    index.reserve(symbols.size());
    // An entry without readable key bytes can never match a name.
    for (const SymbolEntry& symbol : symbols) {
        if (symbol_key(symbol.node_index)) index.push_back(symbol);
    }
    sort_by_hash(index);

    // Within the run of each hash, keep the first-pushed entry of each key,
    // ordered by key bytes. A run is mostly one key repeated, which needs
    // no sort.
    const auto key_less = [this](const SymbolEntry& a, const SymbolEntry& b) {
        return *symbol_key(a.node_index) < *symbol_key(b.node_index);
    };
    const auto key_equal = [this](const SymbolEntry& a, const SymbolEntry& b) {
        return *symbol_key(a.node_index) == *symbol_key(b.node_index);
    };
    std::size_t kept = 0;
    for (std::size_t begin = 0, end = 0; begin < index.size(); begin = end) {
        end = begin + 1;
        while (end < index.size() && index[end].hash == index[begin].hash) ++end;
        const auto first = index.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last = index.begin() + static_cast<std::ptrdiff_t>(end);
        const std::string_view first_key = *symbol_key(first->node_index);
        const auto repeats_first = [&](const SymbolEntry& e) { return *symbol_key(e.node_index) == first_key; };
        if (std::all_of(first + 1, last, repeats_first)) {
            index[kept++] = *first;
            continue;
        }
        std::stable_sort(first, last, key_less);
        for (auto it = first, unique_end = std::unique(first, last, key_equal); it != unique_end; ++it) {
            index[kept++] = *it;
        }
    }
    index.resize(kept);
    indexed_symbol_count_ = symbols.size();
    return index;
}

std::optional<std::uint32_t> SoaBuilder::find_symbol(std::string_view name) const {
    const std::uint64_t target = symbol_hash(name);
    const std::vector<SymbolEntry>& index = symbol_index();
    // The run of `target` is ordered by key bytes and names each key once.
    const auto run = index.begin() + static_cast<std::ptrdiff_t>(lower_bound_symbol_hash(index, target));
    const auto found = std::partition_point(run, index.end(), [&](const SymbolEntry& entry) {
        return entry.hash == target && *symbol_key(entry.node_index) < name;
    });
    if (found == index.end() || found->hash != target || *symbol_key(found->node_index) != name) {
        return std::nullopt;
    }
    return found->node_index;
}

}  // namespace qiml::aot
