#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qiml {

// A sequence of values that answers the minimum of any range of it in
// constant time. Besides the values it keeps the minima of aligned blocks of
// them and of runs of 2^k blocks: for sequences of up to 2^32 values, less
// than half a word per value.
class RangeMinimum {
public:
    explicit RangeMinimum(std::vector<std::uint32_t> values);

    std::span<const std::uint32_t> values() const { return values_; }
    // The least of values()[first, last), which must not be empty.
    std::uint32_t minimum(std::size_t first, std::size_t last) const;

private:
    // Long enough that the tables of runs stay small, short enough that a
    // query's scans of its two end blocks stay cheap.
    static constexpr std::size_t kBlock = 64;

    std::uint32_t scan(std::size_t first, std::size_t last) const;

    std::vector<std::uint32_t> values_;
    // runs_[k][b]: the least value of blocks b to b + 2^k - 1.
    std::vector<std::vector<std::uint32_t>> runs_;
};

}  // namespace qiml
