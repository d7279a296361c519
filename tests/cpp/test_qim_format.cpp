#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "error/render_context.h"
#include "qim/qim.h"
#include "qim_test_documents.h"

using namespace qiml;

namespace {

TEST(QimFormat, TextOperationsLeaveTheirNameAndTextAsTheRenderContext) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> run;
        const char* name;
    };
    const QIM document;
    const std::vector<Case> cases = {
        {"format", [&](const std::string& t) { (void)document.format(t, {}); }, "<format>"},
        {"format_range", [&](const std::string& t) { (void)document.format_range(t, {1, 1}, {}); }, "<format>"},
        {"lsp_assist", [](const std::string& t) { (void)QIM::lsp_assist(t, {}); }, "<lsp>"},
    };
    for (const Case& c : cases) {
        for (const std::string text : {"a = 1", "= 1", "a = ~"}) {
            set_error_render_context("before", "before text");
            c.run(text);
            const ErrorRenderContext context = get_error_render_context();
            EXPECT_EQ(context.path, c.name) << c.what << " of " << text;
            EXPECT_EQ(context.source, text) << c.what << " of " << text;
        }
    }
}

TEST(QimFormat, ParseSetsTheRenderContextEvenWhenItFails) {
    set_error_render_context("before", "before text");
    (void)QIM::parse("= 1");
    EXPECT_EQ(get_error_render_context().path, "raw_string");
    (void)QIM::parse_with_source_name("cfg", "a = 1");
    EXPECT_EQ(get_error_render_context().path, "cfg");
    EXPECT_EQ(get_error_render_context().source, "a = 1");
}

TEST(QimFormat, FormatGivesOneErrorAndLspAssistGivesThemAll) {
    const std::string text = "= 1\nok = 2\nlonely\n";
    auto formatted = QIM().format(text, {});
    ASSERT_FALSE(formatted.ok());
    const auto* first = formatted.error().get_if<ParseError>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->line, 1u);

    const QimLspAssist assist = QIM::lsp_assist(text, {});
    ASSERT_EQ(assist.diagnostics.size(), 2u);
    EXPECT_EQ(assist.diagnostics[0].get_if<ParseError>()->line, 1u);
    EXPECT_EQ(assist.diagnostics[1].get_if<ParseError>()->line, 3u);
    EXPECT_FALSE(assist.formatted.has_value());
}

TEST(QimFormat, LexicalErrorStopsBeforeParsing) {
    // The first line would not parse either; only the lexical error is reported.
    const std::string text = "= 1\na = ~\n";
    auto formatted = QIM().format_range(text, {1, 2}, {});
    ASSERT_FALSE(formatted.ok());
    EXPECT_TRUE(formatted.error().is<LexError>());
    const QimLspAssist assist = QIM::lsp_assist(text, {});
    ASSERT_EQ(assist.diagnostics.size(), 1u);
    EXPECT_TRUE(assist.diagnostics.front().is<LexError>());
    EXPECT_FALSE(assist.formatted.has_value());
}

TEST(QimFormat, OptionsAreHandedToTheFormatter) {
    FormattingOptions options;
    options.trailing_newline = false;
    options.preserve_blank_lines = false;
    const std::string text = "a=1\n@import b.qiml";
    EXPECT_EQ(*QIM().format(text, options), "@import b.qiml\na = 1");
    EXPECT_EQ(*QIM::lsp_assist(text, options).formatted, "@import b.qiml\na = 1");
    EXPECT_EQ(*qim_test::dynamic_document({{"x", "y"}}).format(text, {}), "@import b.qiml\n\na = 1\n");
}

}  // namespace
