#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "case_table_test_support.h"
#include "error/line_search.h"

namespace qiml {
namespace {

std::optional<std::size_t> plain_find(std::string_view text, std::string_view needle) {
    const std::size_t offset = text.find(needle);
    if (offset == std::string_view::npos) return std::nullopt;
    return offset;
}

// A line with long runs, repeats, near misses and two-byte characters, and
// texts to look for in it: at its start and end, overlapping its end, absent
// although most of their grams occur, shorter than a gram, empty, the whole
// line and longer than it. "Qwxyz" has its rarest gram, "wxyz", first at the
// line's start, before the place that gram would take in a match.
std::string long_line() {
    std::string line = "wxyz " + std::string(400, 'a') + "aaab x=1, @schem @sche @schema { } Qwxy Qwxy Qwxyz ";
    for (int i = 0; i < 50; ++i) line += "\xC3\xA9";
    line += "@nope1 @nope10 @nope100 ";
    for (int i = 0; i < 200; ++i) line += "ab";
    line += "abc tail@";
    return line;
}

std::vector<std::string> needles(const std::string& line) {
    return {"wxyz", "Qwxyz", "aaaa", "aaab", "aaaaaaaaaaab", std::string(300, 'a') + "c", "@schema", "@schema {", "@schem",
            "@sche @", "\xC3\xA9\xC3\xA9@nope1 ", "@nope1", "@nope10 ", "@nope100", "@nope1000",
            "ababababc", "bababababab", "abc tail@", "tail@", "tail@x", "@", "x=", "\xC3\xA9", "zz", "ab", "ba",
            "", line, line + "!"};
}

TEST(FirstOccurrence, FindsWhatAPlainSearchFinds) {
    const std::string line = long_line();
    for (const std::string& needle : needles(line)) {
        SCOPED_TRACE(test::c_literal(needle.substr(0, 40)));
        EXPECT_EQ(first_occurrence(line, needle), plain_find(line, needle));
    }
    // Partial matches that fall back to a shorter border, not to the start.
    EXPECT_EQ(first_occurrence("aabaabaaab", "aabaaab"), 3u);
    EXPECT_EQ(first_occurrence("abababx", "ababx"), 2u);
    EXPECT_EQ(first_occurrence("", ""), 0u);
    EXPECT_EQ(first_occurrence("", "a"), std::nullopt);
}

// The same answers from direct searches, from the line's index once direct
// searches have read it often enough, and when asked again. The short
// lines have too few bytes for one gram.
TEST(LineSearch, AnswersAlikeBeforeAndAfterTheLineIsIndexed) {
    for (const std::string& line : {long_line(), std::string("ab"), std::string()}) {
        SCOPED_TRACE("line of " + std::to_string(line.size()) + " bytes");
        LineSearch direct(line);
        LineSearch indexed(line);
        // Each absent text reads the whole line.
        for (std::size_t i = 0; i <= LineSearch::kRereadsBeforeIndex; ++i) {
            EXPECT_EQ(indexed.find("absent " + std::to_string(i)), std::nullopt);
        }
        for (const std::string& needle : needles(line)) {
            SCOPED_TRACE(test::c_literal(needle.substr(0, 40)));
            EXPECT_EQ(direct.find(needle), plain_find(line, needle));
            EXPECT_EQ(indexed.find(needle), plain_find(line, needle));
            EXPECT_EQ(indexed.find(needle), plain_find(line, needle)) << "asked again";
        }
    }
}

}  // namespace
}  // namespace qiml
