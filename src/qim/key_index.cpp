#include "qim/key_index.h"

#include <bit>

namespace qiml {

KeyIndex::KeyIndex(const TextMap<Text>& map) {
    if (map.empty()) return;
    // At most four fifths full: eight slots share a cache line, so even
    // probes that run on mostly stay in the line they started in.
    const std::size_t capacity = std::bit_ceil(map.size() + map.size() / 4 + 1);
    seed_ = next_hash_seed();
    mask_ = capacity - 1;
    // One walk over the map's nodes, the costly part; a second only in the
    // unlikely case that an address needs the bits the tags live in.
    for (bool tagged : {true, false}) {
        tag_shift_ = tagged ? 48 : 64;
        slots_.assign(capacity, 0);
        bool fits = true;
        for (const Entry& entry : map) {
            const auto address = reinterpret_cast<std::uintptr_t>(&entry);
            if (tagged && (address & ~kAddressMask) != 0) {
                fits = false;
                break;
            }
            const std::uint64_t hash = keyed_hash(entry.first.view(), seed_);
            std::size_t i = hash & mask_;
            while (slots_[i] != 0) i = (i + 1) & mask_;
            slots_[i] = address | tag_of(hash);
        }
        if (fits) return;
    }
}

}  // namespace qiml
