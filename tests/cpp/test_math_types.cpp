#include "types_qim/math.h"

#include <gtest/gtest.h>

#include <string>

#include "builtin_type_test_support.h"

namespace qiml::types_qim {
namespace {

using testing::empty_context;
using testing::invalid_value_details;

std::string numbers(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? ", " : "") + std::to_string(i) + ".5";
    return out;
}

TEST(MathTypes, AcceptsExactlyItsNumberOfComponents) {
    struct Case {
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"vector3", "1, 2, 3"},
        {"vector3", " 1,2 ,3 "},
        {"vector3", "1e3, -inf, nan"},
        {"vector3", "\xc2\xa0" "1,\t2,\n3\xe3\x80\x80"},  // Unicode blanks are trimmed
        {"vector2", "0,0"},
        {"vector4", numbers(4)},
        {"quaternion", numbers(4)},
        {"matrix3x3", numbers(9)},
        {"matrix4x4", numbers(16)},
        // The text form of an inline list: one pair of enclosing brackets.
        {"vector3", "[1, 2, 3]"},
        {"vector3", "[ 1,2 ,3 ]"},
        {"vector2", "[0,0]"},
        {"quaternion", "[" + numbers(4) + "]"},
        {"matrix3x3", "[" + numbers(9) + "]"},
        {"matrix4x4", "[" + numbers(16) + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " '" + c.value + "'");
        auto type = MathTypes::from_name(c.name);
        ASSERT_TRUE(type.ok());
        EXPECT_TRUE(type.value().validate(c.value, empty_context()).ok());
        EXPECT_EQ(type.value().base_type(), PrimitiveType::F64);
    }
}

TEST(MathTypes, ABadPartIsReportedBeforeTheCount) {
    struct Case {
        const char* name;
        std::string value;
        std::string details;
    };
    const Case cases[] = {
        {"vector3", "1,2", "Expected 3 components, got 2"},
        {"vector3", "1,2,3,4", "Expected 3 components, got 4"},
        {"vector3", "1,,3", "'' is not a valid number"},
        {"vector3", "1,2,3,", "'' is not a valid number"},
        // Inside the brackets, parts and count as without them.
        {"vector3", "[1, 2]", "Expected 3 components, got 2"},
        {"vector3", "[1, x, 3]", "'x' is not a valid number"},
        {"vector3", "[1, 2, 3, 4]", "Expected 3 components, got 4"},
        {"vector3", "[]", "'' is not a valid number"},
        // Only one pair that encloses the whole value as given is removed.
        {"vector3", "[1, 2, 3", "'[1' is not a valid number"},
        {"vector3", "1, 2, 3]", "'3]' is not a valid number"},
        {"vector3", "[[1, 2, 3]]", "'[1' is not a valid number"},
        {"vector3", " [1, 2, 3]", "'[1' is not a valid number"},
        {"vector3", "\"1, 2, 3\"", "'\"1' is not a valid number"},
        {"vector3", "", "'' is not a valid number"},
        {"vector3", "1, x", "'x' is not a valid number"},
        {"vector3", "1, 2 3, 4", "'2 3' is not a valid number"},
        {"vector3", "1;2;3", "'1;2;3' is not a valid number"},
        {"vector2", "\xff,1", "'\xff' is not a valid number"},
        {"quaternion", numbers(3), "Expected 4 components, got 3"},
        {"matrix3x3", numbers(8), "Expected 9 components, got 8"},
        {"matrix3x3", numbers(10), "Expected 9 components, got 10"},
        {"matrix4x4", numbers(15), "Expected 16 components, got 15"},
        {"matrix4x4", numbers(17), "Expected 16 components, got 17"},
        {"vector2", "5", "Expected 2 components, got 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " '" + c.value + "'");
        auto type = MathTypes::from_name(c.name);
        ASSERT_TRUE(type.ok());
        EXPECT_EQ(invalid_value_details(type.value().validate(c.value, empty_context())), c.details);
    }
}

TEST(MathTypes, RejectionDiagnostics) {
    const MathTypes vector3(MathTypes::Vector3);
    testing::expect_invalid_value(
        vector3.validate("1,2", empty_context()),
        {"Expected 3 components, got 2", "3 comma-separated numbers", "Wrong number of components",
         "Type 'vector3' requires 3 values, but 2 were provided", "Provide exactly 3 numbers separated by commas"});
    testing::expect_invalid_value(
        MathTypes(MathTypes::Matrix4x4).validate("1, 2", empty_context()),
        {"Expected 16 components, got 2", "16 comma-separated numbers", "Wrong number of components",
         "Type 'matrix4x4' requires 16 values, but 2 were provided", "Provide exactly 16 numbers separated by commas"});
    // The part is reported trimmed.
    testing::expect_invalid_value(vector3.validate("1,  x y , 3", empty_context()),
                                  {"'x y' is not a valid number", "floating-point number (f64)",
                                   "Invalid number in vector/matrix", "Component 'x y' could not be parsed as a number",
                                   "Use decimal notation: 1.0, 2.5, -3.14, etc."});
}

TEST(MathTypes, FromNameIsExact) {
    const std::pair<const char*, std::size_t> known[] = {
        {"vector2", 2}, {"vector3", 3}, {"vector4", 4}, {"quaternion", 4}, {"matrix3x3", 9}, {"matrix4x4", 16},
    };
    for (const auto& [name, components] : known) {
        auto type = MathTypes::from_name(name);
        ASSERT_TRUE(type.ok()) << name;
        EXPECT_EQ(type.value().name(), name);
        EXPECT_EQ(type.value().component_count(), components);
    }
    for (std::string name : {"Vector3", "vector5", " vector3", "vector3 ", "", "matrix"}) {
        SCOPED_TRACE(name);
        auto type = MathTypes::from_name(name);
        ASSERT_FALSE(type.ok());
        testing::expect_not_found(type.error(),
                                  {name, "math types", "Unknown math type", "Math type '" + name + "' is not recognized",
                                   "Valid types: vector2, vector3, vector4, quaternion, matrix3x3, matrix4x4"});
    }
}

}  // namespace
}  // namespace qiml::types_qim
