#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "support/page_allocator.h"

namespace qiml {

// A sequence of values that answers the minimum of any range of it in
// constant time. Besides the values it keeps the minima of aligned blocks of
// them and of runs of 2^k blocks: for sequences of up to 2^32 values, less
// than half a word per value. Its large arrays go back to the system when
// it goes.
class RangeMinimum {
public:
    explicit RangeMinimum(PageVector<std::uint32_t> values);
    explicit RangeMinimum(std::span<const std::uint32_t> values)
        : RangeMinimum(PageVector<std::uint32_t>(values.begin(), values.end())) {}

    std::span<const std::uint32_t> values() const { return values_; }
    // The least of values()[first, last), which must not be empty.
    std::uint32_t minimum(std::size_t first, std::size_t last) const;

private:
    // Long enough that the tables of runs stay small, short enough that a
    // query's scans of its two end blocks stay cheap.
    static constexpr std::size_t kBlock = 64;

    std::uint32_t scan(std::size_t first, std::size_t last) const;

    PageVector<std::uint32_t> values_;
    // runs_[k][b]: the least value of blocks b to b + 2^k - 1.
    std::vector<PageVector<std::uint32_t>> runs_;
};

}  // namespace qiml
