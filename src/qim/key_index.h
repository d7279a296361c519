#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/short_bytes.h"
#include "support/seeded_hash.h"
#include "support/text.h"
#include "support/value_map.h"

namespace qiml {

// A flat, open-addressed index over the pairs of an evaluated document's
// value map, built once when the document is made. A lookup costs one probe
// into a compact table and one visit to the pair itself. The document's map
// never changes, and moving it keeps its pairs where they are, so the index
// stays valid for the document's lifetime.
class KeyIndex {
public:
    using Entry = ValueMap::value_type;

    KeyIndex() = default;
    explicit KeyIndex(const ValueMap& map);

    // The pair stored under `key`, or null.
    const Entry* find(std::string_view key) const { return find_hashed(key, hash_of(key)); }
    // The index's own hash of `key`, for find_hashed and prefetch_hashed.
    std::uint64_t hash_of(std::string_view key) const { return keyed_hash(key, seed_); }
    const Entry* find_hashed(std::string_view key, std::uint64_t hash) const;
    // Starts reading the slot where the lookup of a key of this hash begins;
    // no effect on any result.
    void prefetch_hashed(std::uint64_t hash) const noexcept {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
    }

private:
    // A slot packs the pair's address (low 48 bits) with 16 bits of its
    // key's hash, so most probes of other keys end without visiting their
    // pair; 0 is an empty slot. Addresses that do not fit in 48 bits turn
    // the tags off (`tag_shift_` 64: every probe then compares keys).
    static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << 48) - 1;

    std::uint64_t tag_of(std::uint64_t hash) const {
        return tag_shift_ < 64 ? (hash >> 48) << tag_shift_ : 0;
    }

    std::uint64_t seed_ = 0;
    std::size_t mask_ = 0;
    unsigned tag_shift_ = 48;
    std::vector<std::uint64_t> slots_;  // empty for an empty map
};

inline const KeyIndex::Entry* KeyIndex::find_hashed(std::string_view key, std::uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    const std::uint64_t tag = tag_of(hash);
    const std::uint64_t address_mask = tag_shift_ < 64 ? kAddressMask : ~std::uint64_t{0};
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) return nullptr;
        if ((slot & ~address_mask) != tag) continue;
        const auto* entry = reinterpret_cast<const Entry*>(slot & address_mask);
        if (same_bytes(entry->first.view(), key)) return entry;
    }
}

}  // namespace qiml
