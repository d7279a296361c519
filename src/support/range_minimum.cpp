#include "support/range_minimum.h"

#include <algorithm>
#include <bit>

namespace qiml {

RangeMinimum::RangeMinimum(PageVector<std::uint32_t> values) : values_(std::move(values)) {
    const std::size_t blocks = (values_.size() + kBlock - 1) / kBlock;
    if (blocks == 0) return;
    PageVector<std::uint32_t>& single = runs_.emplace_back(blocks);
    for (std::size_t b = 0; b < blocks; ++b) single[b] = scan(b * kBlock, std::min(values_.size(), (b + 1) * kBlock));
    for (std::size_t half = 1; 2 * half <= blocks; half *= 2) {
        const PageVector<std::uint32_t>& shorter = runs_.back();
        PageVector<std::uint32_t> longer(blocks - 2 * half + 1);
        for (std::size_t b = 0; b < longer.size(); ++b) longer[b] = std::min(shorter[b], shorter[b + half]);
        runs_.push_back(std::move(longer));
    }
}

std::uint32_t RangeMinimum::scan(std::size_t first, std::size_t last) const {
    return *std::min_element(values_.begin() + static_cast<std::ptrdiff_t>(first),
                             values_.begin() + static_cast<std::ptrdiff_t>(last));
}

std::uint32_t RangeMinimum::minimum(std::size_t first, std::size_t last) const {
    const std::size_t first_block = first / kBlock;
    const std::size_t last_block = (last - 1) / kBlock;
    if (first_block == last_block) return scan(first, last);
    // The two end blocks' parts in the range, and the whole blocks between
    // them as two runs of 2^k blocks that may overlap.
    std::uint32_t least = std::min(scan(first, (first_block + 1) * kBlock), scan(last_block * kBlock, last));
    const std::size_t inner = last_block - first_block - 1;
    if (inner > 0) {
        const std::size_t k = static_cast<std::size_t>(std::bit_width(inner)) - 1;
        const std::size_t run = std::size_t{1} << k;
        least = std::min({least, runs_[k][first_block + 1], runs_[k][last_block - run]});
    }
    return least;
}

}  // namespace qiml
