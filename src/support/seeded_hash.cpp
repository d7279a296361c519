#include "support/seeded_hash.h"

#include <sys/random.h>

#include <chrono>

namespace qiml {
namespace {

std::uint64_t system_random_seed() {
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
        // No entropy source available: fall back to the clock and an address.
        seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               reinterpret_cast<std::uintptr_t>(&seed);
    }
    return seed;
}

}  // namespace

std::uint64_t next_hash_seed() {
    thread_local std::uint64_t state = system_random_seed();
    // splitmix64: each call yields a new, well-mixed key.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace qiml
