#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "support/range_minimum.h"

namespace qiml {
namespace {

std::uint32_t plain_minimum(const std::vector<std::uint32_t>& values, std::size_t first, std::size_t last) {
    return *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(first),
                             values.begin() + static_cast<std::ptrdiff_t>(last));
}

// Every range of sequences around the block size and a few blocks long,
// falling, rising and random.
TEST(RangeMinimum, AnswersEveryRangeOfShortSequences) {
    std::mt19937 random(5);
    for (const std::size_t size : {1, 2, 63, 64, 65, 128, 129, 300}) {
        std::vector<std::uint32_t> falling(size);
        std::vector<std::uint32_t> rising(size);
        std::vector<std::uint32_t> any(size);
        for (std::size_t i = 0; i < size; ++i) {
            falling[i] = static_cast<std::uint32_t>(size - i);
            rising[i] = static_cast<std::uint32_t>(i);
            any[i] = static_cast<std::uint32_t>(random());
        }
        for (const std::vector<std::uint32_t>& values : {falling, rising, any}) {
            const RangeMinimum minimum(values);
            ASSERT_TRUE(std::equal(values.begin(), values.end(), minimum.values().begin(), minimum.values().end()));
            for (std::size_t first = 0; first < size; ++first) {
                for (std::size_t last = first + 1; last <= size; ++last) {
                    ASSERT_EQ(minimum.minimum(first, last), plain_minimum(values, first, last))
                        << "[" << first << ", " << last << ") of " << size;
                }
            }
        }
    }
}

TEST(RangeMinimum, AnswersRandomRangesOfALongSequence) {
    std::mt19937 random(6);
    std::vector<std::uint32_t> values(100000);
    for (std::uint32_t& value : values) value = static_cast<std::uint32_t>(random());
    const RangeMinimum minimum(values);
    for (int i = 0; i < 2000; ++i) {
        std::size_t first = random() % values.size();
        std::size_t last = random() % values.size();
        if (first > last) std::swap(first, last);
        ++last;
        ASSERT_EQ(minimum.minimum(first, last), plain_minimum(values, first, last))
            << "[" << first << ", " << last << ")";
    }
}

}  // namespace
}  // namespace qiml
