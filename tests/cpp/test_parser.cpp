#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_table_test_support.h"
#include "pipeline/lexer/default_lexer.h"
#include "pipeline/parser/default_parser.h"

namespace qiml {
namespace {

// Compact structural forms: literals quoted, objects {k=v}, lists [a, b].
std::string dump(const ValueNode& value) {
    if (const auto* literal = value.get_if<ValueNode::Literal>()) return "'" + literal->text.str() + "'";
    std::string out;
    if (value.is<ValueNode::Object>()) {
        out = "{";
        for (const auto& [key, field] : value.pairs()) {
            if (out.size() > 1) out += ", ";
            out += key.str() + "=" + dump(field);
        }
        return out + "}";
    }
    out = "[";
    for (const auto& item : value.items()) {
        if (out.size() > 1) out += ", ";
        out += dump(item);
    }
    return out + "]";
}

std::string dump(const AstNode& node) {
    if (const auto* a = node.get_if<AstNode::Assignment>()) {
        return a->key.str() + "=" + dump(a->value) + " @" + std::to_string(a->line);
    }
    const auto& d = *node.get_if<AstNode::Directive>();
    return "@" + d.name.str() + "(" + d.args.str() + ")" + (d.body ? " body" : "") + " @" +
           std::to_string(d.line);
}

std::string dump(const QimlError& error) {
    if (const auto* p = error.get_if<ParseError>()) {
        return std::to_string(p->line) + ": " + p->content + " | " + p->details;
    }
    if (const auto* d = error.get_if<NestingDepthExceeded>()) {
        return "depth " + std::to_string(d->depth) + ": " + d->context;
    }
    return error.debug_string();
}

struct Dumped {
    std::vector<std::string> ast;
    std::vector<std::string> errors;
};

Dumped parse_text(const std::string& text) {
    auto tokens = DefaultLexer().tokenize(text);
    if (!tokens.ok()) return {{}, {"lex: " + tokens.error().short_message()}};
    ParseOutput out = DefaultParser().parse_with_recovery(tokens.value());
    Dumped dumped;
    for (const auto& node : out.ast) dumped.ast.push_back(dump(node));
    for (const auto& error : out.errors) dumped.errors.push_back(dump(error));
    return dumped;
}

struct ParseCase {
    const char* name;
    std::string input;
    std::vector<std::string> ast;
    std::vector<std::string> errors;
};

void PrintTo(const ParseCase& c, std::ostream* os) { test::print_case(c.name, c.input, os); }

class ParserTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParserTable, StatementsAndErrors) {
    const ParseCase& c = GetParam();
    Dumped got = parse_text(c.input);
    EXPECT_EQ(got.ast, c.ast);
    EXPECT_EQ(got.errors, c.errors);
}

const std::string kMissingAssign = "Assignment operator '=' expected after key";
const std::string kMissingValue = "invalid value | Could not parse literal value";
const std::string kNotStatement = "Statement must begin with a key or a directive";

INSTANTIATE_TEST_SUITE_P(
    Literals, ParserTable,
    ::testing::Values(
        ParseCase{"Simple", "a = 1", {"a='1' @1"}, {}},
        ParseCase{"BlanksDropped", "a = hello world", {"a='helloworld' @1"}, {}},
        ParseCase{"UnitJoined", "a = 10 kg", {"a='10kg' @1"}, {}},
        ParseCase{"BooleanAndNegative", "a = true\nb = -5", {"a='true' @1", "b='-5' @2"}, {}},
        ParseCase{"QuotedKeepsQuotesAndBlanks", "a = \"hello world\"", {"a='\"hello world\"' @1"}, {}},
        ParseCase{"SecondAssignIsText", "a = b = c", {"a='b=c' @1"}, {}},
        ParseCase{"DateTimeAsWritten", "a = 2024-01-01T10:00", {"a='2024-01-01T10:00' @1"}, {}},
        ParseCase{"KeyOfSeveralTokens", "a b c = 1", {"a b c='1' @1"}, {}},
        ParseCase{"CommentsVanish", "# comment\na = 1 # note\n", {"a='1' @2"}, {}},
        ParseCase{"TwoOnOneLineByComma", "a = 1, b = 2", {"a='1' @1", "b='2' @1"}, {}},
        ParseCase{"TwoOnOneLineAfterList", "a = [1] b = 2", {"a=['1'] @1", "b='2' @1"}, {}},
        ParseCase{"LineOfStatementIsKeyLine", "\n\n  k = v", {"k='v' @3"}, {}}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Containers, ParserTable,
    ::testing::Values(
        ParseCase{"EmptyObject", "a = {}", {"a={} @1"}, {}},
        ParseCase{"NestedObject", "a = { x = 1, y = [1, 2] }", {"a={x='1', y=['1', '2']} @1"}, {}},
        ParseCase{"FieldValueRunsToComma", "a = { a = 1 b = 2 }", {"a={a='1b=2'} @1"}, {}},
        ParseCase{"TrailingCommaBracedLiteral", "a = { x = 1, }", {"a='{x=1, }' @1"}, {}},
        ParseCase{"LeadingCommaBracedLiteral", "a = { , x = 1 }", {"a='{, x=1}' @1"}, {}},
        ParseCase{"StringKeyBracedLiteral", "a = { 'k' = 1 }", {"a='{'k'=1}' @1"}, {}},
        ParseCase{"MissingAssignBracedLiteral", "a = { x 1 }", {"a='{x1}' @1"}, {}},
        ParseCase{"CommaInStringWidened", "a = { 'x,y' }", {"a='{'x, y'}' @1"}, {}},
        ParseCase{"BracedLiteralSpansLines", "a = { a = 1\nb = 2\n}\nc = 3",
                  {"a='{a=1\nb=2\n}' @1", "c='3' @4"}, {}},
        ParseCase{"BracedInsideObjectField", "a = { x = { , }, y = 2 }", {"a={x='{, }', y='2'} @1"}, {}},
        ParseCase{"ListOfMixedItems", "a = [1, [2, 3], {b = c}]", {"a=['1', ['2', '3'], {b='c'}] @1"}, {}},
        ParseCase{"ListCommasOptional", "a = [,,1,]", {"a=['1'] @1"}, {}},
        ParseCase{"ListItemsJoinWithoutComma", "a = [1 2]", {"a=['12'] @1"}, {}},
        ParseCase{"EmptyList", "a = []", {"a=[] @1"}, {}},
        ParseCase{"BracedLiteralItem", "a = [{ , }, 2]", {"a=['{, }', '2'] @1"}, {}}),
    test::CaseName());

// A braced literal gives each comma one following blank, and adds none where a
// blank already follows, so the text parses back to itself.
INSTANTIATE_TEST_SUITE_P(
    BracedCommaSpacing, ParserTable,
    ::testing::Values(
        ParseCase{"WidenedInString", "a = { k = \"x,y\", }", {"a='{k=\"x, y\", }' @1"}, {}},
        ParseCase{"BlankAlreadyFollows", "a = { k = \"x, y\", }", {"a='{k=\"x, y\", }' @1"}, {}},
        ParseCase{"WidenedTextParsesBack", "a = {k=\"x, y\", }", {"a='{k=\"x, y\", }' @1"}, {}},
        ParseCase{"TwoBlanksKept", "a = { 'x,  y' }", {"a='{'x,  y'}' @1"}, {}},
        ParseCase{"RepeatedCommas", "a = { 'x,,y', , }", {"a='{'x, , y', , }' @1"}, {}},
        ParseCase{"TabIsNoBlank", "a = { 'x,\ty' }", {"a='{'x, \ty'}' @1"}, {}},
        ParseCase{"CommaBeforeLineEnd", "a = { a = 1,\nb }", {"a='{a=1, \nb}' @1"}, {}},
        ParseCase{"CommaLastInString", "a = { 'x,' }", {"a='{'x, '}' @1"}, {}}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Directives, ParserTable,
    ::testing::Values(
        ParseCase{"Import", "@import lib.qiml", {"@import(lib.qiml) @1"}, {}},
        ParseCase{"ImportWithoutArgs", "@import", {"@import() @1"}, {}},
        ParseCase{"TwoOnOneLine", "@import a.qiml @import b.qiml",
                  {"@import(a.qiml) @1", "@import(b.qiml) @1"}, {}},
        ParseCase{"BlankAfterAt", "@ import x", {"@import(x) @1"}, {}},
        ParseCase{"AtAtLineEndTakesNextLine", "@\nimport x\na = 1", {"@\n(import x) @1", "a='1' @3"}, {}},
        ParseCase{"ArgsJoinedByBlanks", "@type Alias=list<i32>", {"@type(Alias = list<i32>) @1"}, {}},
        ParseCase{"QuotedPathKeepsQuotes", "@import \"a b.qiml\"", {"@import(\"a b.qiml\") @1"}, {}},
        ParseCase{"Schema", "@schema Point { x: f64, y: f64 }", {"@schema(Point { x: f64 , y: f64 }) @1"}, {}},
        ParseCase{"MultiLineSchema", "@schema S {\n a: i32\n b*: f64\n}\nz = 1",
                  {"@schema(S { \n a: i32 \n b*: f64 \n }) @1", "z='1' @5"}, {}},
        ParseCase{"StrayBraceSwallowsTheRest", "@import a.qiml }\nb = 1\nc = 2",
                  {"@import(a.qiml } \n b = 1 \n c = 2) @1"}, {}},
        ParseCase{"NamelessSchema", "@schema { x: f64 }", {}, {"1: @schema | Schema name is missing"}},
        ParseCase{"SchemaWithoutBlock", "@schema Point", {}, {"1: @schema | Schema block must end with '}'"}},
        ParseCase{"SchemaBadField", "@schema Point { x f64 }", {},
                  {"1: invalid schema field | Field 'x f64' must be of the form 'name: type'"}},
        ParseCase{"SchemaEmptyPiecesIgnored", "@schema P { a: i32,, }", {"@schema(P { a: i32 , , }) @1"}, {}},
        // A failed directive resumes after the next line end past its arguments.
        ParseCase{"FailedSchemaSkipsNextStatement", "@schema Point\nb = 1\nc = 2", {"c='2' @3"},
                  {"1: @schema | Schema block must end with '}'"}},
        ParseCase{"FailedMultiLineSchemaResumesAfterBlock", "@schema S {\n a b\n}\nx = 1\ny = 2",
                  {"y='2' @5"}, {"1: invalid schema field | Field 'a b' must be of the form 'name: type'"}}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Errors, ParserTable,
    ::testing::Values(
        ParseCase{"KeyAlone", "a", {}, {"1: Expected '=', got '\n' | " + kMissingAssign}},
        ParseCase{"KeyThenWord", "a b", {}, {"1: Expected '=', got 'b' | " + kMissingAssign}},
        ParseCase{"RecoversOnNextLine", "a b\nc = 1", {"c='1' @2"},
                  {"1: Expected '=', got 'b' | " + kMissingAssign}},
        ParseCase{"NoValue", "a =", {}, {"1: " + kMissingValue}},
        ParseCase{"CommaValue", "a = , 1", {}, {"1: " + kMissingValue}},
        ParseCase{"OpenBrace", "x = 1\na = { x = 1", {"x='1' @1"}, {"2: unclosed brace | Expected '}' to close inline object"}},
        ParseCase{"OpenListAtEnd", "a = [1, 2", {}, {"1: " + kMissingValue}},
        ParseCase{"ListCannotSpanLines", "a = [1,\n2]\nb = 3", {"b='3' @3"},
                  {"1: " + kMissingValue, "2: Expected a key or directive, got '2' | " + kNotStatement}},
        ParseCase{"ErrorInNestedList", "a = [1, [2, }\nb = 2", {"b='2' @2"}, {"1: " + kMissingValue}},
        ParseCase{"FailedObjectFallsBackToBracedLiteral", "a = { x = [1, }\nb = 2",
                  {"a='{x=[1, }' @1", "b='2' @2"}, {}},
        ParseCase{"EveryBadStatementOnce", "a\nb = ,\nc = 1\nd e", {"c='1' @3"},
                  {"1: Expected '=', got '\n' | " + kMissingAssign, "2: " + kMissingValue,
                   "4: Expected '=', got 'e' | " + kMissingAssign}}),
    test::CaseName());

// Tokens that cannot begin a statement are errors; commas and line ends are not.
INSTANTIATE_TEST_SUITE_P(
    StatementStart, ParserTable,
    ::testing::Values(
        ParseCase{"QuotedKey", "\"k\" = 1", {}, {"1: Expected a key or directive, got '\"k\"' | " + kNotStatement}},
        ParseCase{"QuotedKeyWithIdentifierValue", "\"k\" = v\nw = 2", {"w='2' @2"},
                  {"1: Expected a key or directive, got '\"k\"' | " + kNotStatement}},
        ParseCase{"Number", "1 = 2", {}, {"1: Expected a key or directive, got '1' | " + kNotStatement}},
        ParseCase{"Boolean", "true = 1", {}, {"1: Expected a key or directive, got 'true' | " + kNotStatement}},
        ParseCase{"Assign", "= 5", {}, {"1: Expected a key or directive, got '=' | " + kNotStatement}},
        ParseCase{"Bracket", "[a] = 1\nb = 2", {"b='2' @2"},
                  {"1: Expected a key or directive, got '[' | " + kNotStatement}},
        ParseCase{"StrayCloseBraceSkipsItsLine", "} a = 1\nb = 2", {"b='2' @2"},
                  {"1: Expected a key or directive, got '}' | " + kNotStatement}},
        ParseCase{"CommasAndBlankLinesSkipped", ",,\n\n, a = 1", {"a='1' @3"}, {}}),
    test::CaseName());

// Recovery resumes inside text that a failed statement already walked; the
// result must be the same as walking it afresh.
INSTANTIATE_TEST_SUITE_P(
    Rewalks, ParserTable,
    ::testing::Values(
        ParseCase{"ListTailsFailAgain", "a = [ {}, b = [ x, {}, b = [ x,\nc = 1", {"c='1' @2"},
                  {"1: " + kMissingValue, "1: " + kMissingValue, "1: " + kMissingValue}},
        ParseCase{"ObjectTailsFailAgain", "a = { x = {}, b = { y = 1 } z }\nc = 1",
                  {"a='{x={}, b={y=1}z}' @1", "c='1' @2"}, {}},
        ParseCase{"KeyScanReused", "a } a } a = ,\nc = 1", {"c='1' @2"},
                  {"1: " + kMissingValue, "1: " + kMissingValue, "1: " + kMissingValue}},
        ParseCase{"BracedLiteralOfFailedStatement", "a = [{\nb = [{\n}}\nc = 1", {"c='1' @4"},
                  {"3: " + kMissingValue, "3: " + kMissingValue,
                   "3: Expected a key or directive, got '}' | " + kNotStatement}}),
    test::CaseName());

// ------------------------------------------------------------ hand-made tokens

Token tok(TokenKind kind, std::string_view text, std::size_t line = 1) { return {kind, line, 1, text}; }

TEST(ParserTokenLists, ErrorsThatTokenizeCannotProduce) {
    using K = TokenKind;
    struct Case {
        std::vector<Token> tokens;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{tok(K::Identifier, "a", 3)}, "3: Expected '=', got '<eof>' | " + kMissingAssign},
        {{tok(K::Identifier, "a"), tok(K::Assign, "=", 2)},
         "2: unexpected end of input | Expected a value after '='"},
        {{tok(K::Identifier, "a"), tok(K::Assign, "="), tok(K::LeftBracket, "[", 4), tok(K::Number, "1")},
         "4: unclosed bracket | Expected ']' to close inline list"},
        {{tok(K::Identifier, "a"), tok(K::Assign, "="), tok(K::LeftBrace, "{", 5),
          tok(K::Identifier, "x"), tok(K::Assign, "=")},
         "5: unclosed brace | Expected '}' to close inline object"},
        {{tok(K::At, "@", 6)}, "6: @ | Directive name expected after '@'"},
    };
    for (const auto& c : cases) {
        ParseOutput out = DefaultParser().parse_with_recovery(c.tokens);
        ASSERT_EQ(out.errors.size(), 1u) << c.error;
        EXPECT_EQ(dump(out.errors[0]), c.error);
        EXPECT_TRUE(out.ast.empty());
    }
}

TEST(ParserTokenLists, MissingDirectiveNameCarriesDiagnostics) {
    const std::vector<Token> tokens = {tok(TokenKind::At, "@")};
    ParseOutput out = DefaultParser().parse_with_recovery(tokens);
    ASSERT_EQ(out.errors.size(), 1u);
    const ErrorDiagnostics* diagnostics = out.errors[0].diagnostics();
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_EQ(diagnostics->what, "Missing directive name");
    EXPECT_EQ(diagnostics->why, "Directive requires a name after '@'");
    EXPECT_EQ(diagnostics->fix, "Use format: @directive_name arguments");
}

TEST(ParserTokenLists, CommentsNeverReachTheTree) {
    using K = TokenKind;
    const std::vector<Token> tokens = {tok(K::Identifier, "a"), tok(K::Comment, "# x"), tok(K::Assign, "="),
                                       tok(K::Comment, "# y"), tok(K::Number, "1"), tok(K::Newline, "\n")};
    ParseOutput out = DefaultParser().parse_with_recovery(tokens);
    ASSERT_EQ(out.ast.size(), 1u);
    EXPECT_EQ(dump(out.ast[0]), "a='1' @1");
}

TEST(Parser, ParseReturnsFirstErrorOrStatements) {
    auto good = DefaultLexer().tokenize("a = 1\n@import x");
    auto ok = DefaultParser().parse(good.value());
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value().size(), 2u);

    auto bad = DefaultLexer().tokenize("a = 1\nb\nc =");
    auto failed = DefaultParser().parse(bad.value());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(dump(failed.error()), "2: Expected '=', got '\n' | " + kMissingAssign);
}

TEST(Parser, DirectiveBodyAlwaysAbsentAndLineIsTheAt) {
    Dumped got = parse_text("\n  @derive base.qiml::Point");
    EXPECT_EQ(got.ast, std::vector<std::string>{"@derive(base.qiml::Point) @2"});
}

// ------------------------------------------------------------------ nesting

std::string repeat(std::string_view piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

TEST(ParserNesting, ListsUpToTheLimitParse) {
    const std::string value = repeat("[", 256) + repeat("]", 256);
    const std::string text = "a = " + value;  // the tokens view it
    auto tokens = DefaultLexer().tokenize(text);
    ParseOutput out = DefaultParser().parse_with_recovery(tokens.value());
    ASSERT_TRUE(out.errors.empty());
    ASSERT_EQ(out.ast.size(), 1u);
    EXPECT_EQ(out.ast[0].get_if<AstNode::Assignment>()->value.to_string(), value);
}

TEST(ParserNesting, ObjectsUpToTheLimitParse) {
    const std::string value = repeat("{ k = ", 256) + "1" + repeat(" }", 256);
    const std::string text = "a = " + value;  // the tokens view it
    auto tokens = DefaultLexer().tokenize(text);
    ParseOutput out = DefaultParser().parse_with_recovery(tokens.value());
    ASSERT_TRUE(out.errors.empty());
    EXPECT_EQ(out.ast[0].get_if<AstNode::Assignment>()->value.to_string(), value);
}

TEST(ParserNesting, DeeperStatementFailsAndParsingGoesOn) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {repeat("[", 257) + repeat("]", 257), "depth 256: inline list"},
        {repeat("[", 100000), "depth 256: inline list"},
        {repeat("[", 256) + "{ }" + repeat("]", 256), "depth 256: inline object"},
        {repeat("{ k = ", 300) + "1" + repeat(" }", 300), "depth 256: inline object"},
    };
    for (const auto& [value, error] : cases) {
        const std::string text = "a = " + value + "\nb = 2";
        auto tokens = DefaultLexer().tokenize(text);
        ParseOutput out = DefaultParser().parse_with_recovery(tokens.value());
        ASSERT_FALSE(out.errors.empty());
        EXPECT_EQ(dump(out.errors[0]), error);
        ASSERT_FALSE(out.ast.empty());
        EXPECT_EQ(dump(out.ast.back()), "b='2' @2");
    }
}

TEST(ParserNesting, DeepBracedLiteralNeedsNoBound) {
    const std::string value = repeat("{", 100000) + repeat("}", 100000);
    const std::string text = "a = " + value;  // the tokens view it
    auto tokens = DefaultLexer().tokenize(text);
    ParseOutput out = DefaultParser().parse_with_recovery(tokens.value());
    ASSERT_TRUE(out.errors.empty());
    EXPECT_EQ(out.ast[0].get_if<AstNode::Assignment>()->value.to_string(), value);
}

// ---------------------------------------------------------------- ValueNode

TEST(ValueNodeText, TextForms) {
    using V = ValueNode;
    const std::vector<std::pair<V, std::string>> cases = {
        {V::make_literal("x y"), "x y"},
        {V::make_object({}), "{  }"},
        {V::make_list({}), "[]"},
        {V::make_list({V::make_literal("a"), V::make_literal("b")}), "[a, b]"},
        {V::make_object({{"x", V::make_literal("1")}, {"y", V::make_list({V::make_literal("2")})}}),
         "{ x = 1, y = [2] }"},
        {V::make_list({V::make_object({{"a", V::make_object({})}}), V::make_list({})}), "[{ a = {  } }, []]"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(value.to_string(), text);
}

TEST(ValueNodeSharing, CopiesShareArrays) {
    const ValueNode list = ValueNode::make_list({ValueNode::make_literal("1")});
    const ValueNode copy = list;  // NOLINT: the copy is the point
    EXPECT_EQ(list.get_if<ValueNode::List>()->items.get(), copy.get_if<ValueNode::List>()->items.get());
    EXPECT_EQ(list, copy);
    EXPECT_NE(list, ValueNode::make_list({ValueNode::make_literal("2")}));
    EXPECT_NE(list, ValueNode::make_literal("[1]"));
}

}  // namespace
}  // namespace qiml
