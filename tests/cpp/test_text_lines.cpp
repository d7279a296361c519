#include <gtest/gtest.h>

#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "case_table_test_support.h"
#include "error/render_context.h"
#include "error/source_index.h"
#include "support/text_lines.h"

namespace qiml {
namespace {

static_assert(std::ranges::input_range<TextLines>);

struct LinesCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) { test::print_case(c.name, c.text, os); }

class TextLinesTable : public ::testing::TestWithParam<LinesCase> {};

TEST_P(TextLinesTable, CutsAtLineFeedsAndCountsAlike) {
    const LinesCase& c = GetParam();
    std::vector<std::string> lines;
    for (std::string_view line : TextLines(c.text)) lines.emplace_back(line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(count_text_lines(c.text), c.lines.size());
}

// The renderer's scan and its index read the same lines, numbered from 1.
TEST_P(TextLinesTable, RendererScanAndIndexAgree) {
    const LinesCase& c = GetParam();
    const SourceIndex index(c.text);
    for (std::uint64_t number = 0; number <= c.lines.size() + 1; ++number) {
        SCOPED_TRACE("line " + std::to_string(number));
        std::optional<std::string_view> expected;
        if (number >= 1 && number <= c.lines.size()) expected = c.lines[number - 1];
        EXPECT_EQ(source_line(c.text, number), expected);
        EXPECT_EQ(index.line(number), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextLinesTable,
    ::testing::Values(
        LinesCase{"Empty", "", {}},
        LinesCase{"OnlyLineFeed", "\n", {""}},
        LinesCase{"TwoLineFeeds", "\n\n", {"", ""}},
        LinesCase{"NoFinalLineFeed", "a\nb", {"a", "b"}},
        LinesCase{"FinalLineFeedStartsNoLine", "a\nb\n", {"a", "b"}},
        LinesCase{"BlankLineInside", "a\n\nb\n", {"a", "", "b"}},
        LinesCase{"CarriageReturnBeforeLineFeed", "a\r\nb\r\n", {"a", "b"}},
        LinesCase{"LoneCarriageReturnLine", "\r\n", {""}},
        LinesCase{"OnlyOneCarriageReturnGoes", "a\r\r\n", {"a\r"}},
        LinesCase{"CarriageReturnAtTheEndStays", "a\nb\r", {"a", "b\r"}},
        LinesCase{"CarriageReturnInsideStays", "a\rb\n", {"a\rb"}}),
    test::CaseName());

}  // namespace
}  // namespace qiml
