#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "error/qiml_error.h"
#include "error/render_context.h"
#include "support/unicode.h"

// These tests run with colour off: ctest sets NO_COLOR, and standard output
// of a test is not a terminal. The colour rule has its own tests.
namespace qiml {
namespace {

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { set_error_render_context("raw_string", ""); }
};

TEST_F(RenderTest, ParseErrorWithCaretUnderTheTrimmedContent) {
    set_error_render_context("raw_string", "a = 1\n  b = [1, 2");
    QimlError error(ParseError{2, "b = [1, 2", "unclosed bracket"});
    EXPECT_EQ(error.render_compiler_style(),
              "error[E002]: parse error\n"
              " --> raw_string:2:1\n"
              " |\n"
              " 2 |   b = [1, 2\n"
              " | ^ unclosed bracket\n"
              " |   ^-- here\n"
              " |\n"
              " help: check assignment/directive syntax near the highlighted line.\n");
}

TEST_F(RenderTest, LexErrorMarksTheCharacterColumn) {
    set_error_render_context("raw_string", "a = 1\nb = 2 ~");
    QimlError error(LexError{2, 7, "~"});
    EXPECT_EQ(error.render_compiler_style(),
              "error[E014]: lexical analysis failed\n"
              " --> raw_string:2:7\n"
              " 2 | b = 2 ~\n"
              " |       ^-- invalid character '~'\n"
              " |\n"
              " help: remove or replace unsupported characters.\n");
}

TEST_F(RenderTest, CircularDependencyLocatesEveryAlias) {
    set_error_render_context("raw_string", "@type a = b\n@type b = a");
    QimlError error(CircularDependency{"a -> b -> a"});
    EXPECT_EQ(error.render_compiler_style(),
              "error[E001]: cyclic dependency detected\n"
              " --> raw_string:1:7\n"
              " |\n"
              " 1 | @type a = b\n"
              " |       ^ cycle starts here\n"
              " 2 | @type b = a\n"
              " |       ^ part of cycle\n"
              " 1 | @type a = b\n"
              " |       ^ cycle closes here\n"
              " |\n"
              " = cycle: a -> b -> a\n"
              " = returns to 'a'\n"
              " |\n"
              " help: types in QIM must be acyclic. Consider using a primitive type or breaking the loop.\n");
}

TEST(RenderFreshThread, NotFoundUsesTheInitialPathAndItsShortMessage) {
    std::string rendered;
    std::thread([&] { rendered = QimlError(NotFound{"k", "ctx"}).render_compiler_style(); }).join();
    EXPECT_EQ(rendered,
              "error[E006]: entry not found\n"
              " --> <raw_string>:?:?\n"
              " | Key 'k' not found (ctx)\n"
              " |\n"
              " help: verify the referenced key/type/schema exists and is in scope.\n");
}

struct ParseCase {
    const char* name;
    std::string source;
    std::uint64_t line;
    std::string content;
    std::string expected_body;  // the two lines after " |"
};

TEST_F(RenderTest, ParseErrorShownLineAndCaretCases) {
    const ParseCase cases[] = {
        {"line 0 shows the content", "a = 1", 0, "zz", " 0 | zz\n | ^ d\n | ^-- here\n"},
        {"line past the end shows the content", "a = 1", 9, "q = 2", " 9 | q = 2\n | ^ d\n | ^-- here\n"},
        {"content not in the line puts the caret at column 1", "a = 1", 1, "nothing",
         " 1 | a = 1\n | ^ d\n | ^-- here\n"},
        {"empty content gives column 1", "a = 1", 1, "", " 1 | a = 1\n | ^ d\n | ^-- here\n"},
        // A two-byte character before the content moves the caret one column further.
        {"caret counts bytes", "\xC3\xA9 = x", 1, "= x", " 1 | \xC3\xA9 = x\n | ^ d\n |    ^-- here\n"},
        {"CR LF line ends", "a = 1\r\nb = 2\r\n", 2, "b", " 2 | b = 2\n | ^ d\n | ^-- here\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_error_render_context("p", c.source);
        std::string rendered = QimlError(ParseError{c.line, c.content, "d"}).render_compiler_style();
        std::string expected = "error[E002]: parse error\n --> p:" + std::to_string(c.line) + ":1\n |\n" +
                               c.expected_body +
                               " |\n help: check assignment/directive syntax near the highlighted line.\n";
        EXPECT_EQ(rendered, expected);
    }
}

TEST_F(RenderTest, LexErrorCountsCharactersAndHasAShortForm) {
    set_error_render_context("p", "\xC3\xA9\xC3\xA9 ~");
    EXPECT_EQ(QimlError(LexError{1, 4, "~"}).render_compiler_style(),
              "error[E014]: lexical analysis failed\n --> p:1:4\n 1 | \xC3\xA9\xC3\xA9 ~\n"
              " |    ^-- invalid character '~'\n |\n help: remove or replace unsupported characters.\n");
    for (std::uint64_t line : {0ULL, 5ULL}) {
        EXPECT_EQ(QimlError(LexError{line, 1, "~"}).render_compiler_style(),
                  "error[E014]: lexical analysis failed\n --> p:" + std::to_string(line) +
                      ":1\n | invalid character '~'\n |\n help: remove or replace unsupported characters.\n");
    }
}

TEST_F(RenderTest, CircularDependencyWithoutNamesOrAliasLines) {
    set_error_render_context("p", "a = b\nb = a");
    EXPECT_EQ(QimlError(CircularDependency{" -> ->  "}).render_compiler_style(),
              "error[E001]: cyclic dependency detected\n --> p:?:?\n |\n |\n = cycle:  -> ->  \n"
              " = returns to 'unknown'\n |\n"
              " help: types in QIM must be acyclic. Consider using a primitive type or breaking the loop.\n");
    EXPECT_EQ(QimlError(CircularDependency{"a -> b"}).render_compiler_style(),
              "error[E001]: cyclic dependency detected\n --> p:?:?\n |\n |\n = cycle: a -> b\n"
              " = returns to 'a'\n |\n"
              " help: types in QIM must be acyclic. Consider using a primitive type or breaking the loop.\n");
}

TEST_F(RenderTest, SingleNodeChainStartsTheCycle) {
    set_error_render_context("p", "@type a = list<a>");
    std::string rendered = QimlError(CircularDependency{"a"}).render_compiler_style();
    EXPECT_NE(rendered.find(" |       ^ cycle starts here\n"), std::string::npos) << rendered;
}

TEST_F(RenderTest, HelpLineUsesFixEvenWhenEmpty) {
    set_error_render_context("p", "");
    std::string with_fix = QimlError(IoError{"x"}, ErrorDiagnostics{"w", "y", "do this"}).render_compiler_style();
    EXPECT_TRUE(with_fix.ends_with(" |\n help: do this\n")) << with_fix;
    std::string empty_fix = QimlError(IoError{"x"}, ErrorDiagnostics{"w", "y", ""}).render_compiler_style();
    EXPECT_TRUE(empty_fix.ends_with(" |\n help: \n")) << empty_fix;
}

TEST_F(RenderTest, MultiLineDetailsAreWrittenUnchanged) {
    set_error_render_context("p", "x");
    std::string rendered = QimlError(ParseError{1, "", "outer\ninner line"}).render_compiler_style();
    EXPECT_NE(rendered.find(" | ^ outer\ninner line\n | ^-- here\n"), std::string::npos) << rendered;
}

TEST_F(RenderTest, OriginOverridesTheThreadContext) {
    set_error_render_context("raw_string", "unrelated\ntext");
    auto origin = std::make_shared<const ErrorOrigin>("base.qiml", "a = 1\nb ~");
    QimlError error = QimlError(LexError{2, 3, "~"}).with_origin_if_absent(origin);
    EXPECT_EQ(error.render_compiler_style(),
              "error[E014]: lexical analysis failed\n --> base.qiml:2:3\n 2 | b ~\n |   ^-- invalid character '~'\n"
              " |\n help: remove or replace unsupported characters.\n");
}

TEST_F(RenderTest, RenderingFollowsContextChanges) {
    QimlError error(ParseError{1, "a", "d"});
    set_error_render_context("first", "a");
    EXPECT_NE(error.render_compiler_style().find(" --> first:1:1\n"), std::string::npos);
    set_error_render_context("second", "a");
    EXPECT_NE(error.render_compiler_style().find(" --> second:1:1\n"), std::string::npos);
}

}  // namespace
}  // namespace qiml

namespace qiml {
namespace {

// A line longer than the quoting limit is quoted as a window around the
// marked point, so that many errors on one long line stay cheap to render.
TEST(RenderLongLines, ParseErrorQuotesAWindowAroundTheCaret) {
    const std::string before(1000, 'a');
    const std::string line = before + " key = [1, 2" + std::string(1000, 'z');
    set_error_render_context("p", line);
    std::string rendered = QimlError(ParseError{1, "key = [1, 2", "unclosed bracket"}).render_compiler_style();
    // 64 bytes before the caret are kept, then 256 bytes in all, "..." on both cut sides.
    const std::string window = line.substr(1001 - 64, 256);
    EXPECT_NE(rendered.find(" 1 | ..." + window + "...\n"), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("\n |" + std::string(1 + 3 + 64, ' ') + "^-- here\n"), std::string::npos) << rendered;
    EXPECT_LT(rendered.size(), 600u);
}

TEST(RenderLongLines, ShortLinesAndNearStartCaretsAreNotCut) {
    const std::string line = "key = [1, 2" + std::string(300, ' ') + "tail";
    set_error_render_context("p", line);
    std::string rendered = QimlError(ParseError{1, "key = [1, 2", "d"}).render_compiler_style();
    EXPECT_NE(rendered.find(" 1 | " + line.substr(0, 256) + "...\n"), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("\n | ^-- here\n"), std::string::npos) << rendered;
}

// The quoted text of a rendered parse error of line 1, and the byte offset in
// that text above which its HERE stands.
struct QuotedCaret {
    std::string quoted;
    std::size_t here;
};

QuotedCaret quoted_caret(const std::string& rendered) {
    const std::string gutter = "\n 1 | ";
    const std::size_t quoted_start = rendered.find(gutter) + gutter.size();
    const std::size_t here = rendered.find("^-- here");
    const std::size_t here_line = rendered.rfind('\n', here) + 1 + std::string_view(" | ").size();
    return {rendered.substr(quoted_start, rendered.find('\n', quoted_start) - quoted_start), here - here_line};
}

struct CaretCase {
    const char* name;
    std::string line;
    std::string content;
    std::size_t expected_here;  // in the quoted text; 0 where the text does not occur
    bool cut_before;            // the quoted text begins with "..."
};

TEST(RenderLongLines, CaretIsUnderTheFirstOccurrenceInTheWholeLine) {
    const std::string filler(5000, 'x');
    std::string two_byte;
    for (int i = 0; i < 3000; ++i) two_byte += "\xC3\xA9";
    const CaretCase cases[] = {
        {"text past the first 4096 bytes", "k = 1, " + filler + " = 2, @schema { x: i32 }", "@schema", 3 + 64,
         true},
        {"an earlier partial match is passed over", "@schem = 1, " + filler + " = 2, @schema { x: i32 }",
         "@schema", 3 + 64, true},
        {"text that does not occur", "k = 1, " + filler, "@schema", 0, false},
        // The 64 bytes kept before the caret are 32 characters; the caret counts bytes.
        {"two-byte characters before the text", two_byte + "late = 1", "  late = 1 ", 3 + 64, true},
        {"short line", "a = 1, b = [1, 2", "b = [1, 2", 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_error_render_context("p", c.line);
        const std::string rendered = QimlError(ParseError{1, c.content, "d"}).render_compiler_style();
        const QuotedCaret shown = quoted_caret(rendered);
        EXPECT_EQ(shown.here, c.expected_here) << rendered;
        const std::string_view text = unicode::trim(c.content);
        if (c.expected_here > 0) {
            EXPECT_EQ(shown.quoted.substr(shown.here, text.size()), text);
        }
        EXPECT_EQ(shown.quoted.starts_with("..."), c.cut_before) << rendered;
    }
}

// Thousands of errors on one long line: each caret stands under the first
// occurrence of its own text, however far out.
TEST(RenderLongLines, EveryErrorOfALongLineFindsItsOwnText) {
    std::string line(5000, 'x');
    for (int i = 0; i < 3000; ++i) line += " @nope" + std::to_string(i);
    line += " end";
    set_error_render_context("p", line);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = "@nope" + std::to_string(i);
        SCOPED_TRACE(text);
        const QuotedCaret shown =
            quoted_caret(QimlError(ParseError{1, text, "Unknown directive"}).render_compiler_style());
        // Followed by a blank: "@nope1" is not taken from "@nope10".
        EXPECT_EQ(shown.quoted.substr(shown.here, text.size() + 1), text + " ");
        const QuotedCaret absent =
            quoted_caret(QimlError(ParseError{1, text + "x", "Unknown directive"}).render_compiler_style());
        EXPECT_EQ(absent.here, 0u);
    }
}

TEST(RenderLongLines, LexErrorMarkCountsTheCharactersOfTheWindow) {
    // 500 two-byte characters, then the invalid one at character column 501.
    std::string line;
    for (int i = 0; i < 500; ++i) line += "\xC3\xA9";
    line += "~ rest";
    set_error_render_context("p", line);
    std::string rendered = QimlError(LexError{1, 501, "~"}).render_compiler_style();
    // The window starts 64 bytes (32 characters) before the "~".
    std::string window;
    for (int i = 0; i < 32; ++i) window += "\xC3\xA9";
    window += "~ rest";
    EXPECT_NE(rendered.find(" 1 | ..." + window + "\n"), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("\n |" + std::string(1 + 3 + 32, ' ') + "^-- invalid character '~'\n"),
              std::string::npos)
        << rendered;
}

TEST(RenderLongLines, ManyErrorsOnOneLongLineRenderInLinearSize) {
    std::string line;
    for (int i = 0; i < 20000; ++i) line += "E} ";
    set_error_render_context("p", line);
    std::size_t total = 0;
    for (int i = 0; i < 20000; ++i) {
        total += QimlError(ParseError{1, "Expected '=', got '}'", "Assignment operator '=' expected after key"})
                     .render_compiler_style()
                     .size();
    }
    EXPECT_LT(total, 20000u * 700u);
}

}  // namespace
}  // namespace qiml
