#include "qim/key_index.h"

#include <bit>

#include "support/huge_pages.h"

namespace qiml {

KeyIndex::KeyIndex(const ValueMap& map) {
    if (map.empty()) return;
    // At most four fifths full: eight slots share a cache line, so even
    // probes that run on mostly stay in the line they started in.
    const std::size_t capacity = std::bit_ceil(map.size() + map.size() / 4 + 1);
    seed_ = next_hash_seed();
    mask_ = capacity - 1;
    // One walk over the map's pairs, the costly part; a second only in the
    // unlikely case that an address needs the bits the tags live in.
    for (bool tagged : {true, false}) {
        tag_shift_ = tagged ? 48 : 64;
        slots_.clear();
        reserve_large(slots_, capacity);
        slots_.assign(capacity, 0);
        // Slots are written a few entries after their hash is known, with
        // the slot's line requested meanwhile: in a table larger than the
        // cache, the writes' misses then overlap instead of queueing.
        constexpr std::size_t kAhead = 16;
        struct Pending {
            std::uint64_t hash;
            std::uintptr_t address;
        };
        Pending pending[kAhead];
        std::size_t count = 0;
        auto place = [&](const Pending& entry) {
            std::size_t i = entry.hash & mask_;
            while (slots_[i] != 0) i = (i + 1) & mask_;
            slots_[i] = entry.address | tag_of(entry.hash);
        };
        bool fits = true;
        for (const Entry& entry : map) {
            const auto address = reinterpret_cast<std::uintptr_t>(&entry);
            if (tagged && (address & ~kAddressMask) != 0) {
                fits = false;
                break;
            }
            const std::uint64_t hash = keyed_hash(entry.first.view(), seed_);
            __builtin_prefetch(&slots_[hash & mask_], 1);
            Pending& slot = pending[count % kAhead];
            if (count >= kAhead) place(slot);
            slot = Pending{hash, address};
            ++count;
        }
        if (fits) {
            const std::size_t first = count > kAhead ? count - kAhead : 0;
            for (std::size_t k = first; k < count; ++k) place(pending[k % kAhead]);
            return;
        }
    }
}

}  // namespace qiml
