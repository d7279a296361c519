#include "types_qim/primitive_type.h"

#include <gtest/gtest.h>

#include <string>

#include "builtin_type_test_support.h"

namespace qiml::types_qim {
namespace {

using testing::empty_context;
using testing::expect_invalid_value;
using testing::expect_not_found;
using testing::invalid_value_details;

using namespace std::string_literals;

struct ValueCase {
    const char* type;
    std::string value;
};

TEST(PrimitiveType, AcceptsValuesOfItsForm) {
    const ValueCase cases[] = {
        {"i32", "+7"}, {"i32", "-0"}, {"i32", "007"}, {"i32", "2147483647"}, {"i32", "-2147483648"},
        {"i32", "+2147483647"}, {"i32", "0"},
        {"f64", "5."}, {"f64", ".5"}, {"f64", "+.5"}, {"f64", "1e5"}, {"f64", "1E-5"}, {"f64", "-inf"},
        {"f64", "NaN"}, {"f64", "+Infinity"}, {"f64", "1e400"}, {"f64", "1e-400"}, {"f64", "42"},
        {"bool", "TRUE"}, {"bool", "False"}, {"bool", "true"}, {"bool", "fAlSe"}, {"bool", "1"}, {"bool", "0"},
        {"color", "#ff0000"}, {"color", "#ABCDEF"}, {"color", "#ff000080"}, {"color", "#0a1B2c3D"},
        {"string", ""}, {"string", " anything, at all "}, {"string", "\xff\xfe"}, {"string", "a\0b"s},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " '" + c.value + "'");
        auto type = PrimitiveType::from_name(c.type);
        ASSERT_TRUE(type.ok());
        EXPECT_TRUE(type.value().validate(c.value, empty_context()).ok());
    }
}

TEST(PrimitiveType, RejectsWithTheErrorOfItsRule) {
    struct Case {
        const char* type;
        std::string value;
        std::string details;
    };
    const Case cases[] = {
        {"i32", "2147483648", "'2147483648' cannot be parsed as i32"},
        {"i32", "-2147483649", "'-2147483649' cannot be parsed as i32"},
        {"i32", "99999999999999999999999", "'99999999999999999999999' cannot be parsed as i32"},
        {"i32", " 1", "' 1' cannot be parsed as i32"},
        {"i32", "1 ", "'1 ' cannot be parsed as i32"},
        {"i32", "1.0", "'1.0' cannot be parsed as i32"},
        {"i32", "1e3", "'1e3' cannot be parsed as i32"},
        {"i32", "1_000", "'1_000' cannot be parsed as i32"},
        {"i32", "+", "'+' cannot be parsed as i32"},
        {"i32", "-", "'-' cannot be parsed as i32"},
        {"i32", "+-1", "'+-1' cannot be parsed as i32"},
        {"i32", "", "'' cannot be parsed as i32"},
        {"i32", "1\0"s, "'1\0' cannot be parsed as i32"s},
        {"i32", "\xd9\xa1", "'\xd9\xa1' cannot be parsed as i32"},  // ARABIC-INDIC DIGIT ONE
        {"f64", ".", "'.' cannot be parsed as f64"},
        {"f64", "e5", "'e5' cannot be parsed as f64"},
        {"f64", "1e", "'1e' cannot be parsed as f64"},
        {"f64", "1e+", "'1e+' cannot be parsed as f64"},
        {"f64", " 1", "' 1' cannot be parsed as f64"},
        {"f64", "1_0", "'1_0' cannot be parsed as f64"},
        {"f64", "0x1", "'0x1' cannot be parsed as f64"},
        {"f64", "+-1", "'+-1' cannot be parsed as f64"},
        {"f64", "infinit", "'infinit' cannot be parsed as f64"},
        {"f64", "", "'' cannot be parsed as f64"},
        {"bool", "yes", "'yes' is not a valid boolean"},
        {"bool", " true", "' true' is not a valid boolean"},
        {"bool", "01", "'01' is not a valid boolean"},
        {"bool", "", "'' is not a valid boolean"},
        {"bool", "\xef\xbc\xb4rue", "'\xef\xbc\xb4rue' is not a valid boolean"},  // FULLWIDTH T
        {"color", "ff0000", "'ff0000' is not in valid color format"},
        {"color", "#fff", "'#fff' is not in valid color format"},
        {"color", "#ff00000", "'#ff00000' is not in valid color format"},
        {"color", "", "'' is not in valid color format"},
        {"color", "#gg0000", "'#gg0000' contains invalid hexadecimal digits"},
        {"color", "#+12345", "'#+12345' contains invalid hexadecimal digits"},
        {"color", "#-12345", "'#-12345' contains invalid hexadecimal digits"},
        // Three two-byte characters make seven bytes: the shape passes.
        {"color", "#\xc3\xa9\xc3\xa9\xc3\xa9", "'#\xc3\xa9\xc3\xa9\xc3\xa9' contains invalid hexadecimal digits"},
        {"color", "#ff\0" "000"s, "'#ff\0" "000' contains invalid hexadecimal digits"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " '" + c.value + "'");
        auto type = PrimitiveType::from_name(c.type);
        ASSERT_TRUE(type.ok());
        EXPECT_EQ(invalid_value_details(type.value().validate(c.value, empty_context())), c.details);
    }
}

TEST(PrimitiveType, EachRejectionCarriesItsDiagnostics) {
    struct Case {
        PrimitiveType type;
        const char* value;
        testing::InvalidValueTexts want;
    };
    const Case cases[] = {
        {PrimitiveType::I32, "4x",
         {"'4x' cannot be parsed as i32", "32-bit signed integer", "Invalid integer", "Value '4x' is not a valid i32",
          "Use integer format: 42, -100, 0, etc."}},
        {PrimitiveType::F64, "1,5",
         {"'1,5' cannot be parsed as f64", "64-bit floating-point number", "Invalid floating-point number",
          "Value '1,5' is not a valid f64", "Use decimal format: 3.14, 2.0, -1.5, etc."}},
        {PrimitiveType::Bool, "yes",
         {"'yes' is not a valid boolean", "true, false, 1, or 0", "Invalid boolean value",
          "Value 'yes' is not a recognized boolean", "Use: true, false, 1, or 0"}},
        {PrimitiveType::Color, "#fff",
         {"'#fff' is not in valid color format", "#RRGGBB or #RRGGBBAA hex format", "Invalid color format",
          "Color '#fff' must be #RRGGBB (RGB) or #RRGGBBAA (RGBA)",
          "Use hex notation: #ff0000 (red), #00ff00 (green), #0000ff (blue), etc."}},
        {PrimitiveType::Color, "#gg0000",
         {"'#gg0000' contains invalid hexadecimal digits", "valid hexadecimal (0-9, a-f)", "Invalid hex in color",
          "Color '#gg0000' contains non-hexadecimal characters", "Use only 0-9 and a-f in hex colors"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        expect_invalid_value(c.type.validate(c.value, empty_context()), c.want);
    }
}

TEST(PrimitiveType, FromNameTakesOnlyTheExactNames) {
    const std::pair<const char*, PrimitiveType::Kind> known[] = {
        {"i32", PrimitiveType::I32}, {"f64", PrimitiveType::F64}, {"string", PrimitiveType::String},
        {"bool", PrimitiveType::Bool}, {"color", PrimitiveType::Color},
    };
    for (const auto& [name, kind] : known) {
        SCOPED_TRACE(name);
        auto type = PrimitiveType::from_name(name);
        ASSERT_TRUE(type.ok());
        EXPECT_EQ(type.value().kind(), kind);
        EXPECT_EQ(type.value().name(), name);
        EXPECT_EQ(type.value().base_type(), type.value());  // a primitive is its own base
    }
    for (std::string name : {"I32"s, " i32"s, "i32 "s, "int"s, ""s, "colour"s, "i32\0"s}) {
        SCOPED_TRACE(name);
        auto type = PrimitiveType::from_name(name);
        ASSERT_FALSE(type.ok());
        expect_not_found(type.error(), {name, "primitive types", "Unknown primitive type",
                                        "Primitive type '" + name + "' does not exist",
                                        "Valid types: i32, f64, string, bool, color"});
    }
}

TEST(PrimitiveType, IsHeldInOneByte) {
    static_assert(sizeof(PrimitiveType::Kind) == 1);
    EXPECT_EQ(PrimitiveType(PrimitiveType::Color).kind(), PrimitiveType::Color);
}

}  // namespace
}  // namespace qiml::types_qim
