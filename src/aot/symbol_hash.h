#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "aot/little_endian.h"

namespace qiml::aot {

namespace symbol_hash_detail {

constexpr std::uint64_t kSeed0 = 0x243f6a8885a308d3ULL;
constexpr std::uint64_t kSeed1 = 0x13198a2e03707344ULL;
constexpr std::uint64_t kStep = 0xa4093822299f31d0ULL;
constexpr std::uint64_t kFold = 0xf1357aea2e62a9c5ULL;

inline std::uint64_t mix(std::uint64_t x, std::uint64_t y) {
    const __uint128_t product = static_cast<__uint128_t>(x) * y;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

}  // namespace symbol_hash_detail

// The fixed, unkeyed hash of a key's bytes that positions it in the cache
// file's table. Its two 32-bit halves are always equal. Inline: every
// lookup in a loaded document starts with it.
inline std::uint64_t symbol_hash(std::string_view key) {
    using namespace symbol_hash_detail;
    const auto* b = reinterpret_cast<const unsigned char*>(key.data());
    const std::size_t n = key.size();
    std::uint64_t s0 = kSeed0;
    std::uint64_t s1 = kSeed1;
    if (n <= 16) {
        if (n >= 8) {
            s0 ^= load_le64(b);
            s1 ^= load_le64(b + n - 8);
        } else if (n >= 4) {
            s0 ^= load_le32(b);
            s1 ^= load_le32(b + n - 4);
        } else if (n >= 1) {
            s0 ^= b[0];
            s1 ^= (std::uint64_t{b[n - 1]} << 8) | b[n / 2];
        }
    } else {
        for (std::size_t off = 0; off < n - 16; off += 16) {
            const std::uint64_t t = mix(s0 ^ load_le64(b + off), load_le64(b + off + 8) ^ kStep);
            s0 = s1;
            s1 = t;
        }
        // The last sixteen bytes, possibly overlapping what the loop took.
        s0 ^= load_le64(b + n - 16);
        s1 ^= load_le64(b + n - 8);
    }
    const std::uint64_t compressed = mix(s0, s1) ^ static_cast<std::uint64_t>(n);
    const std::uint64_t h = std::rotl(compressed * kFold, 26);
    return h ^ std::rotr(h, 32);
}

}  // namespace qiml::aot
