#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "support/node_pool.h"
#include "support/short_bytes.h"
#include "support/text.h"

namespace qiml {

// A fresh hashing key for a new map or set, drawn from a per-thread state that
// is seeded once per thread from the system's random source. Every container
// gets its own key, so iteration orders differ between maps and between runs
// and nothing can come to rely on them.
std::uint64_t next_hash_seed();

namespace hash_detail {

inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    __uint128_t product = static_cast<__uint128_t>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}
inline std::uint64_t read64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline std::uint64_t read32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace hash_detail

// A fast, well-mixed keyed hash for short texts: 128-bit multiply-and-fold
// over eight bytes per step.
inline std::uint64_t keyed_hash(std::string_view text, std::uint64_t key) {
    using namespace hash_detail;
    constexpr std::uint64_t k0 = 0xa0761d6478bd642fULL, k1 = 0xe7037ed1a0b428dbULL,
                            k2 = 0x8ebc6af09c88c6e3ULL;
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t seed = key ^ mix(key ^ k0, k1);
    std::uint64_t a, b;
    if (n <= 16) {
        if (n >= 4) {
            std::size_t shift = (n >> 3) << 2;
            a = (read32(p) << 32) | read32(p + shift);
            b = (read32(p + n - 4) << 32) | read32(p + n - 4 - shift);
        } else if (n > 0) {
            a = (std::uint64_t(static_cast<unsigned char>(p[0])) << 16) |
                (std::uint64_t(static_cast<unsigned char>(p[n >> 1])) << 8) |
                static_cast<unsigned char>(p[n - 1]);
            b = 0;
        } else {
            a = b = 0;
        }
    } else {
        std::size_t i = n;
        if (i > 48) {
            std::uint64_t s1 = seed, s2 = seed;
            do {
                seed = mix(read64(p) ^ k1, read64(p + 8) ^ seed);
                s1 = mix(read64(p + 16) ^ k2, read64(p + 24) ^ s1);
                s2 = mix(read64(p + 32) ^ k0, read64(p + 40) ^ s2);
                p += 48;
                i -= 48;
            } while (i > 48);
            seed ^= s1 ^ s2;
        }
        while (i > 16) {
            seed = mix(read64(p) ^ k1, read64(p + 8) ^ seed);
            i -= 16;
            p += 16;
        }
        a = read64(p + i - 16);
        b = read64(p + i - 8);
    }
    return mix(k1 ^ n, mix(a ^ k1, b ^ seed));
}

// Hash functor of the library's maps and sets; keyed at construction.
// Transparent, so maps of Text can be searched with a string_view.
struct SeededTextHash {
    using is_transparent = void;
    std::uint64_t key;
    SeededTextHash() : key(next_hash_seed()) {}
    std::size_t operator()(std::string_view text) const { return keyed_hash(text, key); }
    std::size_t operator()(const Text& text) const { return keyed_hash(text.view(), key); }
};

struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return same_bytes(a, b); }
};

// Entries live in a pool of the container's own (see NodePool), so filling
// and dropping a large map costs no call to the heap per entry. Node handles
// move only between containers that share a pool.
template <class V>
using TextMap = std::unordered_map<Text, V, SeededTextHash, TextEqual, PoolAllocator<std::pair<const Text, V>>>;
using TextSet = std::unordered_set<Text, SeededTextHash, TextEqual, PoolAllocator<Text>>;

}  // namespace qiml
