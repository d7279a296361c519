#include "types_qim/time.h"

#include <gtest/gtest.h>

#include <string>

#include "builtin_type_test_support.h"

namespace qiml::types_qim {
namespace {

using testing::empty_context;
using testing::invalid_value_details;

struct Case {
    const char* name;
    std::string value;
    std::string details;  // empty when the value is valid
};

TEST(TimeTypes, ValidateByVariant) {
    const Case cases[] = {
        {"datetime", "2024-03-24", ""},
        {"datetime", "2024-03-24T14:30:00", ""},
        {"datetime", "2024-03-24 anything", ""},
        {"datetime", "2024-13-45", ""},  // no range check
        {"datetime", "0000-00-00\xff", ""},  // nothing after ten bytes is examined
        {"datetime", "2024-3-24", "'2024-3-24' is not a valid ISO 8601 date/time"},
        {"datetime", "2024/03/24", "'2024/03/24' is not a valid ISO 8601 date/time"},
        {"datetime", "20240-3-24", "'20240-3-24' is not a valid ISO 8601 date/time"},
        {"datetime", "+202-03-24", "'+202-03-24' is not a valid ISO 8601 date/time"},
        {"datetime", " 2024-03-24", "' 2024-03-24' is not a valid ISO 8601 date/time"},
        {"datetime", "2024-03-2\xc3\xa9", "'2024-03-2\xc3\xa9' is not a valid ISO 8601 date/time"},
        {"datetime", "", "'' is not a valid ISO 8601 date/time"},
        {"duration", "P1D", ""},
        {"duration", "PT5M", ""},
        {"duration", "P", ""},
        {"duration", "Pizza", ""},
        {"duration", "90", ""},
        {"duration", "1.5", ""},
        {"duration", "-inf", ""},
        {"duration", "p1d", "'p1d' is not a valid number"},
        {"duration", " P1D", "' P1D' is not a valid number"},
        {"duration", "", "'' is not a valid number"},
        {"year", "2024", ""},
        {"year", "-44", ""},
        {"year", "1.5", ""},
        {"year", "inf", ""},
        {"year", "2024 AD", "'2024 AD' is not a valid number"},
        {"year", " 2024", "' 2024' is not a valid number"},
        {"day", "31", ""},
        {"day", "P1D", "'P1D' is not a valid number"},
        {"hour", "-0.25", ""},
        {"hour", "12:00", "'12:00' is not a valid number"},
        {"minute", "1e3", ""},
        {"minute", "", "'' is not a valid number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " '" + c.value + "'");
        auto type = TimeTypes::from_name(c.name);
        ASSERT_TRUE(type.ok());
        EXPECT_EQ(type.value().base_type(), PrimitiveType::F64);
        const Status status = type.value().validate(c.value, empty_context());
        EXPECT_EQ(invalid_value_details(status), c.details.empty() ? "<accepted>" : c.details);
    }
}

TEST(TimeTypes, TheNumberErrorNamesTheQuantity) {
    const std::pair<const char*, const char*> labels[] = {
        {"duration", "Invalid Duration"}, {"year", "Invalid Year"}, {"day", "Invalid Day"},
        {"hour", "Invalid Hour"},         {"minute", "Invalid Minute"},
    };
    for (const auto& [name, what] : labels) {
        SCOPED_TRACE(name);
        auto type = TimeTypes::from_name(name);
        ASSERT_TRUE(type.ok());
        testing::expect_invalid_value(type.value().validate("soon", empty_context()),
                                      {"'soon' is not a valid number", "floating-point number", what,
                                       "Value 'soon' cannot be parsed as a number",
                                       "Use numeric notation: 10.5, 3, -2.5, etc."});
    }
    testing::expect_invalid_value(
        time::validate_datetime("2024/03/24"),
        {"'2024/03/24' is not a valid ISO 8601 date/time", "YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS format",
         "Invalid datetime format", "DateTime '2024/03/24' does not match ISO 8601 format",
         "Use format: 2024-03-24 or 2024-03-24T14:30:00"});
}

TEST(TimeTypes, DatePart) {
    const std::pair<const char*, bool> cases[] = {
        {"2024-03-24", true}, {"9999-99-99", true}, {"2024-03-24T", false}, {"2024-03", false},
        {"2024-03-24-", false}, {"2024--03-4", false}, {"202a-03-24", false}, {"2024-0a-24", false},
        {"-2024-03-2", false}, {"", false},
    };
    for (const auto& [date, valid] : cases) {
        EXPECT_EQ(time::validate_date_part(date), valid) << date;
    }
}

TEST(TimeTypes, FromNameIsExact) {
    for (const char* name : {"datetime", "duration", "year", "day", "hour", "minute"}) {
        auto type = TimeTypes::from_name(name);
        ASSERT_TRUE(type.ok()) << name;
        EXPECT_EQ(type.value().name(), name);
    }
    for (std::string name : {"DateTime", "week", "date", " year", ""}) {
        SCOPED_TRACE(name);
        auto type = TimeTypes::from_name(name);
        ASSERT_FALSE(type.ok());
        testing::expect_not_found(type.error(),
                                  {name, "time types", "Unknown time type", "Time type '" + name + "' is not recognized",
                                   "Valid types: datetime, duration, year, day, hour, minute"});
    }
}

}  // namespace
}  // namespace qiml::types_qim
