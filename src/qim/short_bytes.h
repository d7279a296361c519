#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace qiml {

// Byte equality without a library call for the short texts that keys
// usually are: at most two overlapping loads per side up to sixteen bytes.
inline bool same_bytes(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8 && n <= 16) {
        std::uint64_t p0, p1, q0, q1;
        std::memcpy(&p0, p, 8);
        std::memcpy(&q0, q, 8);
        std::memcpy(&p1, p + n - 8, 8);
        std::memcpy(&q1, q + n - 8, 8);
        return ((p0 ^ q0) | (p1 ^ q1)) == 0;
    }
    if (n >= 4 && n < 8) {
        std::uint32_t p0, p1, q0, q1;
        std::memcpy(&p0, p, 4);
        std::memcpy(&q0, q, 4);
        std::memcpy(&p1, p + n - 4, 4);
        std::memcpy(&q1, q + n - 4, 4);
        return ((p0 ^ q0) | (p1 ^ q1)) == 0;
    }
    return n == 0 || std::memcmp(p, q, n) == 0;
}

}  // namespace qiml
