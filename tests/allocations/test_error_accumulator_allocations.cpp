// An evaluation with few errors allocates nothing to hold them until the
// final list is made.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "allocation_counter.h"
#include "pipeline/mod/error_accumulator.h"

namespace qiml {
namespace {

using allocation_counter::allocations_during;

TEST(ErrorAccumulatorAllocations, FourErrorsStayInPlace) {
    std::vector<QimlError> made;
    for (int i = 0; i < 5; ++i) made.emplace_back(IoError{"e"});
    ErrorAccumulator errors;
    EXPECT_EQ(allocations_during([&] {
                  for (int i = 0; i < 4; ++i) errors.push(std::move(made[i]));
              }),
              0u);
    // The fifth moves them to the heap, once.
    EXPECT_EQ(allocations_during([&] { errors.push(std::move(made[4])); }), 1u);
    EXPECT_EQ(errors.size(), 5u);
}

}  // namespace
}  // namespace qiml
