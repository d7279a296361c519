#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qiml/parsing/parsing.h"

using namespace qiml;
using namespace qiml::parsing;

namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(StripComment, CutsOnlyAtSpacedHashOutsideQuotes) {
    const std::vector<TextCase> cases = {
        {"a = 1 # note", "a = 1 "},
        {"# note", ""},
        {"#", ""},
        {"color = #ff0000", "color = #ff0000"},
        {"a = 1# x", "a = 1# x"},
        {"a = 1 #\tnote", "a = 1 "},
        {"a = 'x # y' # z", "a = 'x # y' "},
        {"it's # here", "it's # here"},
        {"a = \"x # y\"", "a = \"x # y\""},
        {"a = \"it's\" # c", "a = \"it's\" "},
        {"a = 1\t#\r", "a = 1\t"},
        // Vertical tab is not whitespace for the comment test.
        {"a = 1\v# x", "a = 1\v# x"},
        {"a = 1 #\vx", "a = 1 #\vx"},
        // A Unicode space (U+00A0) is not whitespace for the comment test either.
        {"a = 1\xC2\xA0# x", "a = 1\xC2\xA0# x"},
        {"x ## y", "x ## y"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strip_comment(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(StripComment, ReturnsAPrefixOfItsArgument) {
    const std::string line = "k = v # c";
    const std::string_view cut = strip_comment(line);
    EXPECT_EQ(cut.data(), line.data());
    EXPECT_EQ(cut.size(), 6u);
}

TEST(UnwrapQuotes, RemovesOneMatchingPairAfterTrimming) {
    const std::vector<TextCase> cases = {
        {"  'hello'  ", "hello"},
        {"\"", "\""},
        {"\"\"", ""},
        {"'a\"", "'a\""},
        {"''x''", "'x'"},
        {"' a '", " a "},
        {"\"x\"", "x"},
        {"plain", "plain"},
        {"", ""},
        {" \t ", ""},
        // Unicode White_Space is trimmed (U+3000 IDEOGRAPHIC SPACE).
        {"\xE3\x80\x80'v'\xE3\x80\x80", "v"},
        {"'unterminated", "'unterminated"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unwrap_quotes(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(IsInlineObject, NeedsBracesAtBothTrimmedEnds) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {" { } ", true}, {"{}", true},   {"{", false},      {"{a=1", false},
        {"}", false},    {"", false},    {"a = {}", false}, {"{a=1}\n", true},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(is_inline_object(input), expected) << "input: " << input;
    }
}

TEST(SplitTopLevelFields, SplitsAtDepthZeroCommasOnly) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {""}},
        {"a,b,", {"a", "b", ""}},
        {"a=[1,2],b={c=1,d=2}", {"a=[1,2]", "b={c=1,d=2}"}},
        {"a='x,y'", {"a='x", "y'"}},
        {"a},b", {"a},b"}},
        // Kinds of bracket are not matched: "[" opened, "}" closes.
        {"a=[1},b", {"a=[1}", "b"}},
        {" a , b ", {" a ", " b "}},
    };
    for (const auto& [input, expected] : cases) {
        const auto pieces = split_top_level_fields(input);
        std::vector<std::string> got(pieces.begin(), pieces.end());
        EXPECT_EQ(got, expected) << "input: " << input;
    }
}

TEST(SplitFieldPair, FirstTopLevelSeparatorWins) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"k = {a: 1}", "k ", " {a: 1}"},
        {"a: b = c", "a", " b = c"},
        {"a=b:c", "a", "b:c"},
        {"=", "", ""},
        {"[x=1]:2", "[x=1]", "2"},
    };
    for (const auto& [input, key, value] : cases) {
        auto pair = split_field_pair(input);
        ASSERT_TRUE(pair.ok()) << "input: " << input;
        EXPECT_EQ(pair->first, key) << "input: " << input;
        EXPECT_EQ(pair->second, value) << "input: " << input;
    }
}

TEST(SplitFieldPair, NoSeparatorAtDepthZeroIsTheFieldPairError) {
    for (std::string input : {"{a: 1}", "a}: 1", "a", ""}) {
        auto pair = split_field_pair(input);
        ASSERT_FALSE(pair.ok()) << "input: " << input;
        const auto* malformed = pair.error().get_if<MalformedLiteral>();
        ASSERT_NE(malformed, nullptr);
        EXPECT_EQ(malformed->literal_type, "field pair");
        EXPECT_EQ(malformed->content, input);
    }
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(ParseInlineObject, GivesTrimmedUnquotedPairsInOrder) {
    const std::vector<std::pair<std::string, Pairs>> cases = {
        {"{}", {}},
        {"{ , }", {}},
        {"{ a = 1, b: 'x', c = [1, 2], d = { e = 2 } }",
         {{"a", "1"}, {"b", "x"}, {"c", "[1, 2]"}, {"d", "{ e = 2 }"}}},
        {"{ a = }", {{"a", ""}}},
        {"{ 'k' = v }", {{"'k'", "v"}}},
        {"{ a = 1, a = 2 }", {{"a", "1"}, {"a", "2"}}},
        {"  {a=\"q\"}  ", {{"a", "q"}}},
        {"{ a = [1, '2'] }", {{"a", "[1, '2']"}}},
    };
    for (const auto& [input, expected] : cases) {
        auto pairs = parse_inline_object(input);
        ASSERT_TRUE(pairs.ok()) << "input: " << input << ": " << pairs.error().short_message();
        EXPECT_EQ(*pairs, expected) << "input: " << input;
    }
}

struct ObjectErrorCase {
    std::string input;
    std::size_t variant_index;
    std::string first_field;   // literal_type, or details
    std::string second_field;  // content, or expected
    std::string what;
    std::string why;
    std::string fix;
};

TEST(ParseInlineObject, ErrorsCarryTheirExactFieldsAndDiagnostics) {
    const std::size_t malformed = 11, invalid_value = 3;
    const std::vector<ObjectErrorCase> cases = {
        {"a = 1", malformed, "inline object", "a = 1", "Malformed inline object",
         "Inline object must be wrapped in '{}', got: 'a = 1'",
         "Wrap your object with curly braces: { key = value }"},
        {"{", malformed, "inline object", "{", "Malformed inline object",
         "Inline object must be wrapped in '{}', got: '{'",
         "Wrap your object with curly braces: { key = value }"},
        // The inline-object error quotes the argument untrimmed.
        {"  { a = 1 ", malformed, "inline object", "  { a = 1 ", "Malformed inline object",
         "Inline object must be wrapped in '{}', got: '  { a = 1 '",
         "Wrap your object with curly braces: { key = value }"},
        {"{ a }", malformed, "field pair", "a", "Missing field separator",
         "Field entry 'a' has no '=' or ':' separator", "Use format: key = value or key: value"},
        {"{ a = 'x, y' }", malformed, "field pair", "y'", "Missing field separator",
         "Field entry 'y'' has no '=' or ':' separator", "Use format: key = value or key: value"},
        {"{ = 1 }", invalid_value, "Empty key in field '= 1'", "non-empty field name",
         "Empty field name in inline object", "Field entry '= 1' has no valid key",
         "Provide a valid key name before '=' or ':'"},
        // The first error wins: the missing separator comes before the empty key.
        {"{ b, = 1 }", malformed, "field pair", "b", "Missing field separator",
         "Field entry 'b' has no '=' or ':' separator", "Use format: key = value or key: value"},
    };
    for (const auto& c : cases) {
        auto pairs = parse_inline_object(c.input);
        ASSERT_FALSE(pairs.ok()) << "input: " << c.input;
        const QimlError& error = pairs.error();
        ASSERT_EQ(error.index(), c.variant_index) << "input: " << c.input;
        if (const auto* m = error.get_if<MalformedLiteral>()) {
            EXPECT_EQ(m->literal_type, c.first_field);
            EXPECT_EQ(m->content, c.second_field);
        } else if (const auto* v = error.get_if<InvalidValue>()) {
            EXPECT_EQ(v->details, c.first_field);
            EXPECT_EQ(v->expected, c.second_field);
        }
        ASSERT_NE(error.diagnostics(), nullptr);
        EXPECT_EQ(error.diagnostics()->what, c.what);
        EXPECT_EQ(error.diagnostics()->why, c.why);
        EXPECT_EQ(error.diagnostics()->fix, c.fix);
    }
}

}  // namespace
