#pragma once

#include <cstdint>

namespace qiml::aot {

// A byte range of the string pool: [start, start + len), the end computed in
// 64 bits so that it never wraps.
struct Span {
    std::uint32_t start = 0;
    std::uint32_t len = 0;

    std::uint64_t end() const { return std::uint64_t{start} + len; }
    friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace qiml::aot
