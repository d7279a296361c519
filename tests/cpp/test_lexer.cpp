#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_table_test_support.h"
#include "pipeline/lexer/default_lexer.h"

namespace qiml {
namespace {

using K = TokenKind;

struct Expected {
    K kind;
    std::size_t line;
    std::size_t column;
    std::string text;
};

struct TokenCase {
    const char* name;
    std::string input;
    std::vector<Expected> tokens;
};

std::string describe(const std::vector<Token>& tokens) {
    std::string out;
    for (const Token& t : tokens) {
        out += std::string(to_string(t.kind)) + "(" + std::to_string(t.line) + ":" +
               std::to_string(t.column) + " '" + std::string(t.text) + "') ";
    }
    return out;
}

void PrintTo(const TokenCase& c, std::ostream* os) { test::print_case(c.name, c.input, os); }

class LexerTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(LexerTokens, KindsPositionsAndTexts) {
    const TokenCase& c = GetParam();
    auto result = DefaultLexer().tokenize(c.input);
    ASSERT_TRUE(result.ok()) << result.error().short_message();
    const auto& tokens = result.value();
    ASSERT_EQ(tokens.size(), c.tokens.size()) << describe(tokens);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        SCOPED_TRACE("token " + std::to_string(i) + ": " + describe(tokens));
        EXPECT_EQ(tokens[i].kind, c.tokens[i].kind);
        EXPECT_EQ(tokens[i].line, c.tokens[i].line);
        EXPECT_EQ(tokens[i].column, c.tokens[i].column);
        EXPECT_EQ(tokens[i].text, c.tokens[i].text);
    }
}

const std::string NBSP = "\xC2\xA0";

INSTANTIATE_TEST_SUITE_P(
    Table, LexerTokens,
    ::testing::Values(
        TokenCase{"Empty", "", {{K::Newline, 1, 1, "\n"}}},
        TokenCase{"Assignment",
                  "a = 1",
                  {{K::Identifier, 1, 1, "a"}, {K::Assign, 1, 3, "="}, {K::Number, 1, 5, "1"},
                   {K::Newline, 1, 6, "\n"}}},
        TokenCase{"TrailingLineFeedIsTheOnlyNewline",
                  "a = 1\n",
                  {{K::Identifier, 1, 1, "a"}, {K::Assign, 1, 3, "="}, {K::Number, 1, 5, "1"},
                   {K::Newline, 1, 6, "\n"}}},
        TokenCase{"Comment", "# note", {{K::Comment, 1, 1, "# note"}, {K::Newline, 1, 7, "\n"}}},
        TokenCase{"HashThenLineFeedIsComment",
                  "#\n",
                  {{K::Comment, 1, 1, "#"}, {K::Newline, 1, 2, "\n"}}},
        TokenCase{"HashAtEndIsIdentifier", "#", {{K::Identifier, 1, 1, "#"}, {K::Newline, 1, 2, "\n"}}},
        TokenCase{"HexColourIsIdentifier",
                  "#ff0000",
                  {{K::Identifier, 1, 1, "#ff0000"}, {K::Newline, 1, 8, "\n"}}},
        TokenCase{"HashNoBreakSpaceIsComment",
                  "#" + NBSP + "x",
                  {{K::Comment, 1, 1, "#" + NBSP + "x"}, {K::Newline, 1, 4, "\n"}}},
        TokenCase{"NegativeNumber",
                  "x = -5",
                  {{K::Identifier, 1, 1, "x"}, {K::Assign, 1, 3, "="}, {K::Number, 1, 5, "-5"},
                   {K::Newline, 1, 7, "\n"}}},
        TokenCase{"NumberShapeUnchecked",
                  "1.2.3 1-2 1e 4-- 2024-01-01",
                  {{K::Number, 1, 1, "1.2.3"}, {K::Number, 1, 7, "1-2"}, {K::Number, 1, 11, "1e"},
                   {K::Number, 1, 14, "4--"}, {K::Number, 1, 18, "2024-01-01"},
                   {K::Newline, 1, 28, "\n"}}},
        TokenCase{"NumberThenLettersSplit",
                  "10kg 2024-01-01T10:00",
                  {{K::Number, 1, 1, "10"}, {K::Identifier, 1, 3, "kg"},
                   {K::Number, 1, 6, "2024-01-01"}, {K::Identifier, 1, 16, "T10:00"},
                   {K::Newline, 1, 22, "\n"}}},
        TokenCase{"Booleans",
                  "True true trueish false",
                  {{K::Identifier, 1, 1, "True"}, {K::Boolean, 1, 6, "true"},
                   {K::Identifier, 1, 11, "trueish"}, {K::Boolean, 1, 19, "false"},
                   {K::Newline, 1, 24, "\n"}}},
        TokenCase{"OneIdentifierEach",
                  "a.b list<i32> name: name*: x* dir/a.qiml /abs/a.qiml _u",
                  {{K::Identifier, 1, 1, "a.b"}, {K::Identifier, 1, 5, "list<i32>"},
                   {K::Identifier, 1, 15, "name:"}, {K::Identifier, 1, 21, "name*:"},
                   {K::Identifier, 1, 28, "x*"}, {K::Identifier, 1, 31, "dir/a.qiml"},
                   {K::Identifier, 1, 42, "/abs/a.qiml"}, {K::Identifier, 1, 54, "_u"},
                   {K::Newline, 1, 56, "\n"}}},
        TokenCase{"SingleCharacterTokens",
                  "{}[],=@",
                  {{K::LeftBrace, 1, 1, "{"}, {K::RightBrace, 1, 2, "}"},
                   {K::LeftBracket, 1, 3, "["}, {K::RightBracket, 1, 4, "]"},
                   {K::Comma, 1, 5, ","}, {K::Assign, 1, 6, "="}, {K::At, 1, 7, "@"},
                   {K::Newline, 1, 8, "\n"}}},
        TokenCase{"CrLfSkipsCarriageReturnButCountsIt",
                  "a = 1\r\n# c\r\nb = 'x\r'",
                  {{K::Identifier, 1, 1, "a"}, {K::Assign, 1, 3, "="}, {K::Number, 1, 5, "1"},
                   {K::Newline, 1, 7, "\n"}, {K::Comment, 2, 1, "# c\r"},
                   {K::Newline, 2, 5, "\n"}, {K::Identifier, 3, 1, "b"},
                   {K::Assign, 3, 3, "="}, {K::String, 3, 5, "'x\r'"},
                   {K::Newline, 3, 9, "\n"}}},
        TokenCase{"EscapedQuoteStaysInString",
                  "\"a\\\"b\"",
                  {{K::String, 1, 1, "\"a\\\"b\""}, {K::Newline, 1, 7, "\n"}}},
        TokenCase{"OtherQuoteAndPunctuationInsideString",
                  "'say \"hi\" # @ [x], {y}'",
                  {{K::String, 1, 1, "'say \"hi\" # @ [x], {y}'"}, {K::Newline, 1, 24, "\n"}}},
        TokenCase{"MultiLineStringTakesClosingLine",
                  "s = \"one\ntwo\nthree\" x",
                  {{K::Identifier, 1, 1, "s"}, {K::Assign, 1, 3, "="},
                   {K::String, 3, 5, "\"one\ntwo\nthree\""}, {K::Identifier, 3, 8, "x"},
                   {K::Newline, 3, 9, "\n"}}},
        // A line feed after a backslash is still a line break.
        TokenCase{"BackslashLineFeedAdvancesLine",
                  "s = \"a\\\nb\"\nc = 1",
                  {{K::Identifier, 1, 1, "s"}, {K::Assign, 1, 3, "="},
                   {K::String, 2, 5, "\"a\\\nb\""}, {K::Newline, 2, 3, "\n"},
                   {K::Identifier, 3, 1, "c"}, {K::Assign, 3, 3, "="}, {K::Number, 3, 5, "1"},
                   {K::Newline, 3, 6, "\n"}}},
        TokenCase{"ColumnsCountCharacters",
                  "\xC3\xA9 = 1",
                  {{K::Identifier, 1, 1, "\xC3\xA9"}, {K::Assign, 1, 3, "="},
                   {K::Number, 1, 5, "1"}, {K::Newline, 1, 6, "\n"}}},
        TokenCase{"UnicodeDigitsContinueIdentifier",
                  "x\xD9\xA3 \xE2\x85\xA0",  // x + ARABIC-INDIC THREE, ROMAN NUMERAL ONE (Nl, alphabetic)
                  {{K::Identifier, 1, 1, "x\xD9\xA3"}, {K::Identifier, 1, 4, "\xE2\x85\xA0"},
                   {K::Newline, 1, 5, "\n"}}},
        TokenCase{"TabIsOneColumn",
                  "\ta\t=\t1",
                  {{K::Identifier, 1, 2, "a"}, {K::Assign, 1, 4, "="}, {K::Number, 1, 6, "1"},
                   {K::Newline, 1, 7, "\n"}}},
        TokenCase{"ImportPath",
                  "@import x.qiml",
                  {{K::At, 1, 1, "@"}, {K::Identifier, 1, 2, "import"},
                   {K::Identifier, 1, 9, "x.qiml"}, {K::Newline, 1, 15, "\n"}}},
        TokenCase{"NulInsideStringIsText",
                  std::string("'a\0b'", 5),
                  {{K::String, 1, 1, std::string("'a\0b'", 5)}, {K::Newline, 1, 6, "\n"}}}),
    test::CaseName());

struct ErrorCase {
    const char* name;
    std::string input;
    std::size_t line;
    std::size_t column;
    std::string character;
    std::string what;
    std::string why;
    std::string fix;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { test::print_case(c.name, c.input, os); }

class LexerErrors : public ::testing::TestWithParam<ErrorCase> {};

const char* kInvalidWhat = "Invalid character in input";
const char* kInvalidFix = "Check for typos or unsupported characters";

TEST_P(LexerErrors, OneLexErrorWithDiagnostics) {
    const ErrorCase& c = GetParam();
    auto result = DefaultLexer().tokenize(c.input);
    ASSERT_FALSE(result.ok());
    const auto* lex = result.error().get_if<LexError>();
    ASSERT_NE(lex, nullptr) << result.error().debug_string();
    EXPECT_EQ(lex->line, c.line);
    EXPECT_EQ(lex->column, c.column);
    EXPECT_EQ(lex->character, c.character);
    const ErrorDiagnostics* diagnostics = result.error().diagnostics();
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_EQ(diagnostics->what, c.what);
    EXPECT_EQ(diagnostics->why, c.why);
    EXPECT_EQ(diagnostics->fix, c.fix);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LexerErrors,
    ::testing::Values(
        ErrorCase{"MinusLetter", "x = -a", 1, 5, "-", kInvalidWhat, "Unexpected character '-' at 1:5",
                  kInvalidFix},
        ErrorCase{"MinusBlank", "x = - 5", 1, 5, "-", kInvalidWhat,
                  "Unexpected character '-' at 1:5", kInvalidFix},
        ErrorCase{"NoBreakSpaceBetweenTokens", "a" + NBSP + "= 1", 1, 2, NBSP, kInvalidWhat,
                  "Unexpected character '" + NBSP + "' at 1:2", kInvalidFix},
        ErrorCase{"DotCannotStartToken", "@import ./x.qiml", 1, 9, ".", kInvalidWhat,
                  "Unexpected character '.' at 1:9", kInvalidFix},
        ErrorCase{"Dollar", "$ref", 1, 1, "$", kInvalidWhat, "Unexpected character '$' at 1:1",
                  kInvalidFix},
        ErrorCase{"FormFeed", "a\f", 1, 2, "\f", kInvalidWhat, "Unexpected character '\f' at 1:2",
                  kInvalidFix},
        ErrorCase{"SecondLineAfterUnicode", "\xC3\xA9 = 1\n  b ~", 2, 5, "~", kInvalidWhat,
                  "Unexpected character '~' at 2:5", kInvalidFix},
        ErrorCase{"Nul", std::string("a = \0", 5), 1, 5, std::string(1, '\0'), kInvalidWhat,
                  "Unexpected character '" + std::string(1, '\0') + "' at 1:5", kInvalidFix},
        ErrorCase{"InvalidUtf8BetweenTokens", "a = \xFF", 1, 5, "\xEF\xBF\xBD", kInvalidWhat,
                  "Unexpected character '\xEF\xBF\xBD' at 1:5", kInvalidFix},
        ErrorCase{"InvalidUtf8EndsIdentifier", "ab\xC3(", 1, 3, "\xEF\xBF\xBD", kInvalidWhat,
                  "Unexpected character '\xEF\xBF\xBD' at 1:3", kInvalidFix},
        ErrorCase{"InvalidUtf8InString", "s = '\xC3\xA9\xED\xA0\x80'", 1, 7, "\xEF\xBF\xBD",
                  kInvalidWhat, "Unexpected character '\xEF\xBF\xBD' at 1:7", kInvalidFix},
        ErrorCase{"InvalidUtf8InComment", "# ok\n# x\x80", 2, 4, "\xEF\xBF\xBD", kInvalidWhat,
                  "Unexpected character '\xEF\xBF\xBD' at 2:4", kInvalidFix},
        ErrorCase{"TruncatedSequenceAtEnd", "a\xE2\x82", 1, 2, "\xEF\xBF\xBD", kInvalidWhat,
                  "Unexpected character '\xEF\xBF\xBD' at 1:2", kInvalidFix},
        // An unclosed string is reported where it opens.
        ErrorCase{"UnterminatedString", "a = 1\nb = \"open\nmore", 2, 5, "\"", "Unterminated string",
                  "String opened at 2:5 is never closed", "Close the string with a matching quote"},
        ErrorCase{"UnterminatedAfterEscapedQuote", "x 'a\\'", 1, 3, "'", "Unterminated string",
                  "String opened at 1:3 is never closed", "Close the string with a matching quote"}),
    test::CaseName());

TEST(Lexer, ErrorStopsAtFirstBadCharacter) {
    auto result = DefaultLexer().tokenize("a = ~ $");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().get_if<LexError>()->column, 5u);
}

TEST(Lexer, TokensViewTheContent) {
    const std::string content = "key = value";
    auto result = DefaultLexer().tokenize(content);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value()[0].text.data(), content.data());
    EXPECT_EQ(result.value()[2].text.data(), content.data() + 6);
}

TEST(TokenKindText, NamesEveryKind) {
    const std::vector<std::pair<K, std::string>> names = {
        {K::Identifier, "Identifier"}, {K::Assign, "Assign"},   {K::String, "String"},
        {K::Number, "Number"},         {K::Boolean, "Boolean"}, {K::LeftBrace, "LeftBrace"},
        {K::RightBrace, "RightBrace"}, {K::LeftBracket, "LeftBracket"},
        {K::RightBracket, "RightBracket"}, {K::Comma, "Comma"}, {K::At, "At"},
        {K::Newline, "Newline"},       {K::Comment, "Comment"}};
    for (const auto& [kind, name] : names) EXPECT_EQ(to_string(kind), name);
    static_assert(sizeof(TokenKind) == 1);
    EXPECT_EQ(static_cast<int>(K::Comment), 12);
}

}  // namespace
}  // namespace qiml
