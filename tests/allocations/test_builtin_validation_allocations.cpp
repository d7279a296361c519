// Validating a valid value must not allocate: the evaluation validates every
// key typed by a schema field. Counts global allocations on this thread while
// a check runs.
#include <gtest/gtest.h>

#include <string>

#include "../cpp/builtin_type_test_support.h"
#include "allocation_counter.h"

namespace qiml::types_qim {
namespace {

using allocation_counter::allocations_during;

TEST(BuiltinValidation, ValidValuesAllocateNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {"i32", "-2147483648"},
        {"f64", "6.02214076e23"},
        {"bool", "FALSE"},
        {"color", "#ff000080"},
        {"string", "a long string value well past the inline size of a text"},
        {"math::matrix4x4", "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1"},
        {"time::datetime", "2024-03-24T14:30:00"},
        {"time::duration", "PT5M"},
        {"physics::kilogramPerCubicMeter", "997.05"},
        {"physics::byte", "512"},
        {"list<i32>", "[1, 2, 3, 4, 5, 6, 7, 8]"},
        {"list<physics::kilogramPerCubicMeter>", "[1.5, 2.5]"},
        {"list<list<f64>>", "[[1, 2], [3.5], []]"},
    };
    const ExecutionContext& context = testing::empty_context();
    for (const auto& [path, value] : cases) {
        SCOPED_TRACE(path);
        std::size_t count = allocations_during([&, path = path, value = value] {
            auto type = resolve_builtin_view(path);
            ASSERT_TRUE(type.ok());
            EXPECT_TRUE(as_type_qim(type.value()).validate(value, context).ok());
        });
        EXPECT_EQ(count, 0u);
    }
}

TEST(BuiltinValidation, TheCounterSeesAllocations) {
    // Guards the test above against a counter that never counts.
    EXPECT_GT(allocations_during([] { EXPECT_FALSE(testing::validate_as("i32", "x").ok()); }), 0u);
}

}  // namespace
}  // namespace qiml::types_qim
