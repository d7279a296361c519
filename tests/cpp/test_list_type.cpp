#include "types_qim/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_type_test_support.h"

namespace qiml::types_qim {
namespace {

using testing::empty_context;
using testing::invalid_value_details;
using testing::validate_as;

std::string nested_type(std::size_t levels, std::string_view element) {
    std::string type;
    for (std::size_t i = 0; i < levels; ++i) type += "list<";
    type += element;
    type.append(levels, '>');
    return type;
}

std::string nested_value(std::size_t levels, std::string_view item) {
    return std::string(levels, '[') + std::string(item) + std::string(levels, ']');
}

TEST(ListType, ParseInner) {
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"list<i32>", "i32"},
        {" list< i32 > ", "i32"},
        {"\xe3\x80\x80list<\xc2\xa0physics::kilogram\t>\n", "physics::kilogram"},
        {"list<list<i32>>", "list<i32>"},
        {"list<foo>", "foo"},
        {"list<i32>>", "i32>"},  // only one ">" is removed
        {"list<>", std::nullopt},
        {"list< >", std::nullopt},
        {"list<i32", std::nullopt},
        {"list<", std::nullopt},
        {"LIST<i32>", std::nullopt},
        {"list <i32>", std::nullopt},
        {"list<i32> x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, inner] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ListType::parse_inner_view(path), inner);
        const std::optional<Text> owned = ListType::parse_inner(path);
        ASSERT_EQ(owned.has_value(), inner.has_value());
        if (owned) {
            EXPECT_EQ(owned->view(), *inner);
        }
    }
}

TEST(ListType, ParseItemsSplitsAtTopLevelCommas) {
    using Items = std::vector<std::string_view>;
    const std::pair<const char*, std::optional<Items>> cases[] = {
        {"[1, , 2,]", Items{"1", "2"}},
        {" [ 1 ] ", Items{"1"}},
        {"[]", Items{}},
        {"[ , ]", Items{}},
        {"[a, 'b, c']", Items{"a", "'b", "c'"}},  // quotes mean nothing
        {"[[1, 2], [3]]", Items{"[1, 2]", "[3]"}},
        {"[{a = 1, b = 2}, x]", Items{"{a = 1, b = 2}", "x"}},
        {"[[}, x]", Items{"[}", "x"}},  // bracket kinds are not matched
        {"[x], [y]]", Items{"x], [y]"}},  // depth goes negative: no comma splits after
        {"[\xc2\xa0" "a\xe2\x80\x83,b]", Items{"a", "b"}},
        {"[a], b, c", std::nullopt},
        {"1, 2", std::nullopt},
        {"[", std::nullopt},
        {"]", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, items] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(ListType::parse_items(value), items);
    }
}

TEST(ListType, SplitTopLevel) {
    using Items = std::vector<std::string_view>;
    EXPECT_EQ(split_top_level(""), Items{});
    EXPECT_EQ(split_top_level(" , ,"), Items{});
    EXPECT_EQ(split_top_level("a,b"), (Items{"a", "b"}));
    EXPECT_EQ(split_top_level("]a,b"), Items{"]a,b"});
    EXPECT_EQ(split_top_level("{a,b},c"), (Items{"{a,b}", "c"}));
    EXPECT_EQ(pipe_non_empty(""), std::nullopt);
    EXPECT_EQ(pipe_non_empty(" ")->view(), " ");
}

TEST(ListType, Validate) {
    struct Case {
        const char* type;
        std::string value;
        std::string details;  // empty when valid
    };
    const Case cases[] = {
        {"list<i32>", "[1, , 2,]", ""},
        {"list<i32>", " [ 1 ] ", ""},
        {"list<i32>", "[]", ""},
        {"list<i32>", "[ , ]", ""},
        {"list<i32>", "[-2147483648, +7, 007]", ""},
        {"list<f64>", "[1.5, inf, .5]", ""},
        {"list<bool>", "[TRUE, 0]", ""},
        {"list<color>", "[#ff0000, #00ff0080]", ""},
        {"list<string>", "[a, 'b, c']", ""},
        {"list<physics::byte>", "[8, -8]", ""},
        {"list<time::datetime>", "[2024-03-24, 2024-03-24T14:30:00]", ""},
        {"list<list<i32>>", "[[1, 2], [3]]", ""},
        {"list<list<i32>>", "[[], [ ]]", ""},
        {"list<math::vector3>", "[]", ""},
        {"list<math::vector3>", "[[1,2,3],[4,5,6]]", ""},  // each item in the bracket form of a vector
        {"list<i32>", "1, 2", "'1, 2' is not a valid list literal"},
        {"list<i32>", "[", "'[' is not a valid list literal"},
        {"list<i32>", "", "'' is not a valid list literal"},
        {"list<i32>", " [1", "' [1' is not a valid list literal"},
        {"list<i32>", "[1, x]", "'x' does not match type 'i32'"},
        {"list<i32>", "[x, y]", "'x' does not match type 'i32'"},  // the first bad item is reported
        {"list<i32>", "[1, 2147483648]", "'2147483648' does not match type 'i32'"},
        {"list<i32>", "[[1]]", "'[1]' does not match type 'i32'"},
        {"list<physics::byte>", "[8.0]", "'8.0' does not match type 'physics::byte'"},
        {"list<list<i32>>", "[[1, x]]", "'[1, x]' does not match type 'list<i32>'"},
        {"list<list<i32>>", "[1]", "'1' does not match type 'list<i32>'"},
        {"list<math::vector3>", "[1, 2, 3]", "'1' does not match type 'math::vector3'"},
        {"list<math::vector3>", "[[1, 2, 3], [4, 5]]", "'[4, 5]' does not match type 'math::vector3'"},
        {"list< i32 >", "[1, x]", "'x' does not match type 'i32'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        EXPECT_EQ(invalid_value_details(validate_as(c.type, c.value)), c.details.empty() ? "<accepted>" : c.details);
    }
}

TEST(ListType, RejectionDiagnostics) {
    testing::expect_invalid_value(validate_as("list<i32>", " 1, 2 "),
                                  {"' 1, 2 ' is not a valid list literal", "[item, item, ...] format",
                                   "Malformed list literal",
                                   "List must be wrapped in square brackets: [item1, item2, ...]",
                                   "Use format: [value1, value2, value3]"});
    testing::expect_invalid_value(
        validate_as("list<i32>", "[1,  x ]"),
        {"'x' does not match type 'i32'", "value of type i32", "Invalid list item",
         "List item 'x' failed type validation: Invalid value: 'x' cannot be parsed as i32 (expected: 32-bit signed "
         "integer)",
         "Ensure all items match the list type: list<i32>"});
    // The outer why-text embeds the short message of the inner list-item error.
    testing::expect_invalid_value(
        validate_as("list<list<i32>>", "[[1, x]]"),
        {"'[1, x]' does not match type 'list<i32>'", "value of type list<i32>", "Invalid list item",
         "List item '[1, x]' failed type validation: Invalid value: 'x' does not match type 'i32' (expected: value of "
         "type i32)",
         "Ensure all items match the list type: list<list<i32>>"});
}

TEST(ListType, AnUnknownElementTypeFailsEvenForTheEmptyList) {
    for (const char* value : {"[]", "[1]"}) {
        const Status status = validate_as("list<foo>", value);
        ASSERT_FALSE(status.ok());
        testing::expect_not_found(status.error(), {"foo", "primitive types", "Unknown primitive type",
                                                   "Primitive type 'foo' does not exist",
                                                   "Valid types: i32, f64, string, bool, color"});
    }
    // The shape is checked first.
    EXPECT_EQ(invalid_value_details(validate_as("list<foo>", "x")), "'x' is not a valid list literal");
    // An element type that only a registry could know does not resolve here.
    const Status alias = validate_as("list<Port>", "[1]");
    ASSERT_FALSE(alias.ok());
    EXPECT_TRUE(alias.error().is<NotFound>());
}

TEST(ListType, MadeDirectlyItKeepsItsElementPathUnchanged) {
    const ListType list(Text(" i32"));
    EXPECT_EQ(list.inner_type.view(), " i32");
    EXPECT_EQ(list.base_type(), PrimitiveType::String);
    // " i32" is not a primitive name: every value fails to resolve.
    const Status status = list.validate("[]", empty_context());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().get_if<NotFound>()->key, " i32");
}

TEST(ListType, NestingUpToTheLimitIsValidated) {
    const std::string type = nested_type(kMaxListNesting, "i32");
    EXPECT_TRUE(validate_as(type, nested_value(kMaxListNesting, "1")).ok());
    EXPECT_TRUE(validate_as(type, nested_value(kMaxListNesting, "")).ok());
    // Shallower values stop where their items stop.
    EXPECT_TRUE(validate_as(type, "[[], [[]]]").ok());
    EXPECT_FALSE(validate_as(type, nested_value(kMaxListNesting, "x")).ok());
}

TEST(ListType, NestingBeyondTheLimitIsReportedNotFollowed) {
    struct Case {
        std::size_t type_levels;
        std::size_t value_levels;
    };
    const Case cases[] = {{kMaxListNesting + 1, kMaxListNesting + 1}, {100000, 100000}, {100000, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type_levels) + " / " + std::to_string(c.value_levels));
        const Status status = validate_as(nested_type(c.type_levels, "i32"), nested_value(c.value_levels, "1"));
        ASSERT_FALSE(status.ok());
        const auto* error = status.error().get_if<NestingDepthExceeded>();
        ASSERT_NE(error, nullptr) << status.error().short_message();
        EXPECT_EQ(error->depth, 256u);
        EXPECT_EQ(error->context,
                  "list type '" + nested_type(c.type_levels - kMaxListNesting, "i32") + "'");
        const ErrorDiagnostics* diagnostics = status.error().diagnostics();
        ASSERT_NE(diagnostics, nullptr);
        EXPECT_EQ(diagnostics->what, "List nesting too deep");
        EXPECT_EQ(diagnostics->why, "Validating list type '" + nested_type(c.type_levels - kMaxListNesting, "i32") +
                                        "' would nest deeper than 256 levels");
        EXPECT_EQ(diagnostics->fix, "reduce recursion depth or split nested data.");
    }
    // A deep type with a shallow value never reaches the limit.
    EXPECT_TRUE(validate_as(nested_type(100000, "i32"), "[[[]]]").ok());
    // A deep value with a shallow type fails at its first level.
    EXPECT_EQ(invalid_value_details(validate_as("list<i32>", nested_value(100000, "1"))),
              "'" + nested_value(99999, "1") + "' does not match type 'i32'");
}

TEST(ListType, LongListsAndHostileBytes) {
    std::string many = "[";
    for (int i = 0; i < 100000; ++i) many += std::to_string(i) + ",";
    many += "]";
    EXPECT_TRUE(validate_as("list<i32>", many).ok());
    using namespace std::string_literals;
    EXPECT_TRUE(validate_as("list<string>", "[\0, \xff, \xc3]"s).ok());
    EXPECT_EQ(invalid_value_details(validate_as("list<i32>", "[1, \0]"s)), "'\0' does not match type 'i32'"s);
    // Once the depth is negative no comma splits: one item, valid as a string.
    const auto items = ListType::parse_items("[" + std::string(100000, ']') + ", x]");
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(items->size(), 1u);
}

}  // namespace
}  // namespace qiml::types_qim
