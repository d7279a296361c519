#include "types_qim/physics.h"

#include <gtest/gtest.h>

#include <string>

#include "builtin_type_test_support.h"

namespace qiml::types_qim {
namespace {

using testing::empty_context;
using testing::invalid_value_details;

std::string resolved_unit(std::string_view name) {
    auto unit = PhysicsTypes::from_name(name);
    return unit.ok() ? std::string(unit.value().display_name()) : "<none>";
}

TEST(PhysicsTypes, FromNameFoldsCaseAndDropsUnderscoresAndHyphens) {
    const std::pair<std::string, const char*> cases[] = {
        {"kilogram", "kilogram"},
        {"Kilogram", "kilogram"},
        {"kilo_gram", "kilogram"},
        {"KILO-GRAM", "kilogram"},
        {"squareMeter", "squareMeter"},
        {"square_meter", "squareMeter"},
        {"Square-Meter", "squareMeter"},
        {"SQUAREMETER", "squareMeter"},
        {"atomicMassUnit", "dalton"},
        {"atomic_mass_unit", "dalton"},
        {"Dalton", "dalton"},
        {"britishThermalUnit", "britishThermalUnit"},
        {"-_h_o_r_s_e_p_o_w_e_r_-", "horsepower"},
        {std::string(1000, '_') + "meter", "meter"},   // dropped characters do not count toward any limit
        {"\xe2\x84\xaa" "elvin", "kelvin"},            // U+212A KELVIN SIGN lower-cases to "k"
        {"\xe2\x84\xaa" "ilogram", "kilogram"},
        {"kilogram ", "<none>"},
        {" kilogram", "<none>"},
        {"kg", "<none>"},
        {"square meter", "<none>"},
        {"square.meter", "<none>"},
        {"", "<none>"},
        {"_", "<none>"},
        {"\xc4\xb0" "nverseMeter", "<none>"},  // U+0130 lower-cases to "i" and a combining dot
        {"k\xe2\x84", "<none>"},               // a cut KELVIN SIGN
        {"m\xc3\xa9ter", "<none>"},
        {std::string("meter\0", 6), "<none>"},
        {std::string(40, 'm'), "<none>"},
        {"joulePerKilogramKelvinX", "<none>"},
    };
    for (const auto& [name, display] : cases) {
        SCOPED_TRACE("'" + name + "'");
        EXPECT_EQ(resolved_unit(name), display);
    }
}

TEST(PhysicsTypes, EveryUnitRoundTripsThroughItsNames) {
    for (std::size_t i = 0; i < PhysicsTypes::kUnitCount; ++i) {
        const PhysicsTypes unit(static_cast<PhysicsTypes::Kind>(i));
        const std::string display(unit.display_name());
        SCOPED_TRACE(display);
        std::string upper = display, snake;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        for (char c : display) {
            if (c >= 'A' && c <= 'Z') snake += '_';
            snake += c;
        }
        for (const std::string& name : {display, upper, snake}) {
            auto found = PhysicsTypes::from_name(name);
            ASSERT_TRUE(found.ok()) << name;
            EXPECT_EQ(found.value().kind(), unit.kind()) << name;
        }
    }
}

TEST(PhysicsTypes, OrderAndBaseTypes) {
    const std::pair<std::size_t, const char*> positions[] = {
        {0, "meter"}, {7, "squareMeter"}, {73, "bit"}, {120, "dalton"}, {121, "byte"}, {122, "baud"}, {129, "horsepower"},
    };
    for (const auto& [index, display] : positions) {
        EXPECT_EQ(PhysicsTypes(static_cast<PhysicsTypes::Kind>(index)).display_name(), display);
    }
    EXPECT_EQ(PhysicsTypes(PhysicsTypes::BritishThermalUnit).display_name(), "britishThermalUnit");
    std::size_t integer_units = 0;
    for (std::size_t i = 0; i < PhysicsTypes::kUnitCount; ++i) {
        const PhysicsTypes unit(static_cast<PhysicsTypes::Kind>(i));
        const bool integer = unit.kind() == PhysicsTypes::Bit || unit.kind() == PhysicsTypes::Byte ||
                             unit.kind() == PhysicsTypes::Baud;
        EXPECT_EQ(unit.base_type(), integer ? PrimitiveType::I32 : PrimitiveType::F64) << unit.display_name();
        integer_units += integer;
    }
    EXPECT_EQ(integer_units, 3u);
}

TEST(PhysicsTypes, ValidateByBaseType) {
    struct Case {
        const char* unit;
        std::string value;
        std::string details;  // empty when valid
    };
    const Case cases[] = {
        {"meter", "1.5", ""}, {"meter", "-3", ""}, {"meter", "1e3", ""}, {"meter", "inf", ""}, {"meter", "nan", ""},
        {"meter", "1.5 m", "'1.5 m' is not a valid number"},
        {"meter", "1.5m", "'1.5m' is not a valid number"},
        {"meter", " 1.5", "' 1.5' is not a valid number"},
        {"meter", "", "'' is not a valid number"},
        {"kelvin", "-273.15", ""}, {"horsepower", "+.5", ""}, {"dalton", "1E-27", ""},
        {"celsius", "twenty", "'twenty' is not a valid number"},
        {"byte", "8", ""}, {"byte", "+8", ""}, {"byte", "-8", ""}, {"byte", "2147483647", ""},
        {"byte", "8.0", "'8.0' is not a valid integer"},
        {"byte", "1e3", "'1e3' is not a valid integer"},
        {"byte", "2147483648", "'2147483648' is not a valid integer"},
        {"byte", "", "'' is not a valid integer"},
        {"bit", "1", ""}, {"bit", "-2147483648", ""},
        {"bit", "8.0", "'8.0' is not a valid integer"},
        {"bit", "inf", "'inf' is not a valid integer"},
        {"bit", "1e3", "'1e3' is not a valid integer"},
        {"bit", "2147483648", "'2147483648' is not a valid integer"},
        {"baud", "9600", ""}, {"baud", "+8", ""}, {"baud", "-8", ""},
        {"baud", "8.0", "'8.0' is not a valid integer"},
        {"baud", "1e3", "'1e3' is not a valid integer"},
        {"baud", "2147483648", "'2147483648' is not a valid integer"},
        {"baud", " 9600", "' 9600' is not a valid integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " '" + c.value + "'");
        auto unit = PhysicsTypes::from_name(c.unit);
        ASSERT_TRUE(unit.ok());
        const Status status = unit.value().validate(c.value, empty_context());
        EXPECT_EQ(invalid_value_details(status), c.details.empty() ? "<accepted>" : c.details);
    }
}

TEST(PhysicsTypes, RejectionDiagnosticsUseTheDisplayName) {
    testing::expect_invalid_value(
        PhysicsTypes(PhysicsTypes::Meter).validate("1.5 m", empty_context()),
        {"'1.5 m' is not a valid number", "floating-point number", "Invalid unit value",
         "Unit meter requires a number, got '1.5 m'", "Use numeric notation: 3.14, 2.0, -1.5, etc."});
    testing::expect_invalid_value(
        PhysicsTypes(PhysicsTypes::SquareMeter).validate("big", empty_context()),
        {"'big' is not a valid number", "floating-point number", "Invalid unit value",
         "Unit squareMeter requires a number, got 'big'", "Use numeric notation: 3.14, 2.0, -1.5, etc."});
    testing::expect_invalid_value(PhysicsTypes(PhysicsTypes::Byte).validate("8.0", empty_context()),
                                  {"'8.0' is not a valid integer", "integer value", "Invalid unit value",
                                   "Unit byte requires an integer, got '8.0'", "Use integer notation: 42, -100, etc."});
}

TEST(PhysicsTypes, UnknownNameIsReportedUnchanged) {
    for (std::string name : {"kilogram ", "kg", "Kilo Gram"}) {
        auto unit = PhysicsTypes::from_name(name);
        ASSERT_FALSE(unit.ok());
        testing::expect_not_found(unit.error(), {name, "physics types", "Unknown physics type",
                                                 "Physics type '" + name + "' is not recognized",
                                                 "Check the type name or use a built-in physics unit"});
    }
}

}  // namespace
}  // namespace qiml::types_qim
