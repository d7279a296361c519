#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/formatter/default_formatter.h"
#include "pipeline/lexer/default_lexer.h"
#include "pipeline/parser/default_parser.h"

namespace qiml {
namespace {

std::vector<AstNode> statements(const std::string& text) {
    auto tokens = DefaultLexer().tokenize(text);
    EXPECT_TRUE(tokens.ok());
    ParseOutput output = DefaultParser().parse_with_recovery(tokens.value());
    EXPECT_TRUE(output.errors.empty());
    return std::move(output.ast);
}

std::string format(const std::string& text, const FormattingOptions& options = {}) {
    auto nodes = statements(text);
    auto result = DefaultFormatter().format_document(nodes, options);
    EXPECT_TRUE(result.ok());
    return result.value();
}

const char* const kWorkedExample =
    "a = 1\n@schema Server { host: string, port*: i32 }\n@import base.qiml\nb = [1, 2]";

TEST(Formatter, WholeDocumentHoistsImportsAndDerives) {
    EXPECT_EQ(format(kWorkedExample),
              "@import base.qiml\n\na = 1\n@schema Server { host: string, port*: i32 }\nb = [1, 2]\n");
}

TEST(Formatter, RangeKeepsOrderAndMarksOtherLines) {
    auto nodes = statements(kWorkedExample);
    auto result = DefaultFormatter().format_range(nodes, FormatRange{1, 2}, FormattingOptions{});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(),
              "a = 1\n@schema Server { host: string, port*: i32 }\n(original line 3)\n(original line 4)");
}

TEST(Formatter, OptionsForBlankLineAndTrailingNewline) {
    FormattingOptions no_blank;
    no_blank.preserve_blank_lines = false;
    EXPECT_EQ(format("a = 1\n@derive b.qiml", no_blank), "@derive b.qiml\na = 1\n");
    FormattingOptions no_newline;
    no_newline.trailing_newline = false;
    EXPECT_EQ(format("a = 1", no_newline), "a = 1");
    EXPECT_EQ(format("@import a.qiml\n@derive b.qiml"), "@import a.qiml\n@derive b.qiml\n");  // directives only
    EXPECT_EQ(format("a = 1\n@type t = i32"), "a = 1\n@type t = i32\n");  // nothing hoisted
    EXPECT_EQ(format(""), "");
    EXPECT_EQ(format("# only a comment\n\n"), "");
}

TEST(Formatter, StatementForms) {
    struct Case {
        const char* source;
        const char* formatted;
    };
    const Case cases[] = {
        {"@schema S {}", "@schema S {  }\n"},
        {"@schema P {x:f64,y*:  f64}", "@schema P { x: f64, y*: f64 }\n"},
        {"@schema L {\n    a: i32\n    b*: f64,\n}", "@schema L { a: i32, b*: f64 }\n"},  // line feeds split fields too
        {"@type id = i32", "@type id = i32\n"},
        {"@type id", "@type id\n"},
        {"@type Alias=list<i32>", "@type Alias = list<i32>\n"},
        {"o = {a=1,b=2}", "o = { a = 1, b = 2 }\n"},
        {"l = [1,2]", "l = [1, 2]\n"},
        {"e = {}", "e = {  }\n"},
        {"k = hello world", "k = helloworld\n"},
        {"@import", "@import\n"},
        {"@foo   bar   baz", "@foo bar baz\n"},
        {"x = 1 # note\n\n\ny = 2", "x = 1\ny = 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(format(c.source), c.formatted);
    }
}

TEST(Formatter, SchemaWithoutBracesIsWrittenAsADirective) {
    // The parser rejects such a schema, but the formatter writes whatever it is given.
    const AstNode node(AstNode::Directive{"schema", "S", std::nullopt, 1});
    auto result = DefaultFormatter().format_node(node, 0, FormattingOptions{});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), "@schema S");
}

TEST(Formatter, LongSchemasSplitAtTheLineWidth) {
    std::string fields;
    for (int i = 0; i < 12; ++i) fields += (i ? ", field" : "field") + std::to_string(i) + ": string";
    const std::string source = "@schema Wide { " + fields + " }";
    std::string expected = "@schema Wide {\n";
    for (int i = 0; i < 12; ++i) expected += "    field" + std::to_string(i) + ": string\n";
    expected += "}\n";
    EXPECT_EQ(format(source), expected);

    FormattingOptions tabs;
    tabs.use_tabs = true;
    EXPECT_EQ(format("@schema Wide { " + fields + " }", tabs).substr(0, 24), "@schema Wide {\n\tfield0: ");

    FormattingOptions unlimited;
    unlimited.line_width = 0;
    EXPECT_EQ(format(source, unlimited), "@schema Wide { " + fields + " }\n");
}

TEST(Formatter, SchemaExactlyAtTheWidthStaysOnOneLine) {
    const std::string one_line = "@schema S { a: i32 }";  // 20 bytes
    FormattingOptions exact;
    exact.line_width = one_line.size();
    EXPECT_EQ(format(one_line, exact), one_line + "\n");
    FormattingOptions narrower;
    narrower.line_width = one_line.size() - 1;
    EXPECT_EQ(format(one_line, narrower), "@schema S {\n    a: i32\n}\n");
}

TEST(Formatter, NodesAreIndentedByLevel) {
    auto nodes = statements("a = 1");
    FormattingOptions two;
    two.indent_size = 2;
    auto result = DefaultFormatter().format_node(nodes[0], 3, two);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), "      a = 1");
}

TEST(Formatter, NormalizeWhitespace) {
    auto result = DefaultFormatter().normalize_whitespace("a = 1  \r\nb = 2\n");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), "a = 1\nb = 2");
}

TEST(Formatter, NormalizeComments) {
    struct Case {
        const char* line;
        const char* normalized;
    };
    const Case cases[] = {
        {"#note", "#note"},
        {"a = 1 #", "a = 1 #"},
        {"a = 1 ## x", "a = 1 ## x"},
        {"a = 1#x", "a = 1#x"},
        {"a = 1\t#x", "a = 1\t#x"},  // a tab before the "#" does not count
        {"x = 1   #    note", "x = 1 # note"},
        {"c = #ff0000", "c = # ff0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto result = DefaultFormatter().normalize_comments(c.line, FormattingOptions{});
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.value(), c.normalized);
    }
}

}  // namespace
}  // namespace qiml
