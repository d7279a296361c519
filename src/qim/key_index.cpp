#include "qim/key_index.h"

#include <bit>

namespace qiml {

KeyIndex::KeyIndex(const TextMap<Text>& map) {
    if (map.empty()) return;
    for (const Entry& entry : map) {
        if ((reinterpret_cast<std::uintptr_t>(&entry) & ~kAddressMask) != 0) tag_shift_ = 64;
    }
    // At most four fifths full: eight slots share a cache line, so even
    // probes that run on mostly stay in the line they started in.
    const std::size_t capacity = std::bit_ceil(map.size() + map.size() / 4 + 1);
    seed_ = next_hash_seed();
    mask_ = capacity - 1;
    slots_.assign(capacity, 0);
    for (const Entry& entry : map) {
        const std::uint64_t hash = keyed_hash(entry.first.view(), seed_);
        std::size_t i = hash & mask_;
        while (slots_[i] != 0) i = (i + 1) & mask_;
        slots_[i] = reinterpret_cast<std::uintptr_t>(&entry) | tag_of(hash);
    }
}

}  // namespace qiml
