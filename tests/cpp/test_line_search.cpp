#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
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

// Lines with texts to look for in them: runs, periods, every byte value and
// two-byte characters, where a match may start inside a character.
struct IndexedCase {
    const char* name;
    std::string line;
    std::vector<std::string> needles;
};

// Pieces of the line of one to forty bytes at its start, middle and end, with
// near misses of each, and its ends alone and run on past the line.
std::vector<std::string> pieces_of(const std::string& line) {
    std::vector<std::string> out;
    const std::size_t n = line.size();
    for (const std::size_t start : {std::size_t{0}, std::size_t{1}, n / 3, n / 2, n - 9, n - 4, n - 3, n - 1}) {
        for (const std::size_t length : {1, 2, 3, 4, 5, 9, 40}) {
            if (start + length > n) continue;
            std::string piece = line.substr(start, length);
            out.push_back(piece);
            for (const char last : {'\0', 'b', '\xFF'}) {
                piece.back() = last;
                out.push_back(piece);
            }
        }
        out.push_back(line.substr(start));
        out.push_back(line.substr(start) + "a");
    }
    return out;
}

std::vector<IndexedCase> indexed_cases() {
    std::string fibonacci = "a";
    for (std::string previous = "b"; fibonacci.size() < 3000;) {
        std::string next = fibonacci + previous;
        previous = std::move(fibonacci);
        fibonacci = std::move(next);
    }
    std::string every_byte;
    for (int i = 0; i < 3000; ++i) every_byte += static_cast<char>(i * 37 % 256);
    std::mt19937 random(7);
    std::string two_letters;
    for (int i = 0; i < 3000; ++i) two_letters += "ab"[random() % 2];
    std::string two_byte;
    for (int i = 0; i < 600; ++i) two_byte += "\xC3\xA9";
    std::vector<IndexedCase> cases = {
        {"one repeated byte", std::string(3000, 'a'),
         {"a", "aa", "aaa", "aaaa", std::string(2999, 'a'), std::string(3000, 'a'), std::string(3001, 'a'), "b",
          "ab", "ba", "aab"}},
        {"a run and one other byte at its end", std::string(2999, 'a') + "b", {"ab", "aab", "aaaab", "ba"}},
        {"ab repeated", [] {
             std::string line;
             for (int i = 0; i < 1500; ++i) line += "ab";
             return line;
         }(),
         {"ba", "bab", "abb", "aba", "ababababa", "bababab"}},
        {"aab repeated with one break", [] {
             std::string line;
             for (int i = 0; i < 1000; ++i) line += i == 700 ? "aac" : "aab";
             return line;
         }(),
         {"aac", "aabaac", "baacaab", "aacaabaab", "abaab", "aabaa"}},
        {"Fibonacci word", fibonacci, {"abaab", "aabaa", "bb", "aaa", "babaabab"}},
        {"every byte value", every_byte, {std::string(1, '\0'), "\xFF", "\x7F\x80", "\x80\x7F"}},
        {"two random letters", two_letters, {"aaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbb", "abababababab"}},
        {"two-byte characters before the text", two_byte + "late = 1 \xC3\xA9",
         {"late", "late = 1", "= 1 \xC3", "\xC3\xA9l", "\xA9", "\xA9\xC3", "\xC3\xA9\xC3\xA9late", "\xC3\xA9x"}},
    };
    for (IndexedCase& c : cases) {
        for (std::string& piece : pieces_of(c.line)) c.needles.push_back(std::move(piece));
        c.needles.push_back("");
        c.needles.push_back(c.line);
        c.needles.push_back(c.line + "a");
    }
    return cases;
}

// Lines indexed before their first search: every answer is the plain
// search's, asked once or twice.
TEST(LineSearch, IndexedAnswersAreThoseOfAPlainSearch) {
    for (const IndexedCase& c : indexed_cases()) {
        SCOPED_TRACE(c.name);
        LineSearch indexed(c.line, 0);
        for (const std::string& needle : c.needles) {
            SCOPED_TRACE(test::c_literal(needle.substr(0, 40)) + " of " + std::to_string(needle.size()) + " bytes");
            EXPECT_EQ(indexed.find(needle), plain_find(c.line, needle));
            EXPECT_EQ(indexed.find(needle), plain_find(c.line, needle)) << "asked again";
        }
    }
}

// Lines built against a search that looks up a few grams of each text: every
// text shares all of its sampled grams with many others in the line. Each
// is searched for every text in turn, as when every error of the line is
// rendered, and must read it in proportion to its length times its log.
constexpr std::size_t kName = 48;

// Offsets in a text of `size` bytes that eight evenly spaced four-byte grams
// leave out.
std::vector<std::size_t> between_sampled_grams(std::size_t size) {
    std::vector<bool> covered(size, false);
    const std::size_t last = size - 4;
    for (std::size_t s = 0; s < 8; ++s) {
        for (std::size_t i = 0; i < 4; ++i) covered[s * last / 7 + i] = true;
    }
    std::vector<std::size_t> unsampled;
    for (std::size_t i = 0; i < size; ++i) {
        if (!covered[i]) unsampled.push_back(i);
    }
    return unsampled;
}

// Distinct names of 'a's with a `mark` at a different set of the `unsampled` offsets each.
std::string name_marked(std::uint32_t set, const std::vector<std::size_t>& unsampled, char mark) {
    std::string name(kName, 'a');
    for (std::size_t i = 0; i < unsampled.size(); ++i) {
        if (set >> i & 1) name[unsampled[i]] = mark;
    }
    return name;
}

struct HostileLine {
    const char* name;
    std::string line;
    std::vector<std::string> needles;
    std::vector<std::optional<std::size_t>> answers;
};

constexpr std::size_t kHostileLineBytes = 256 * 1024;

// "@<name> @<name> ...": unknown directives, each found at its own place.
HostileLine directives_of_near_names() {
    std::vector<std::size_t> unsampled;
    for (const std::size_t offset : between_sampled_grams(1 + kName)) {
        if (offset > 0) unsampled.push_back(offset - 1);
    }
    HostileLine hostile{"directives of near names", "", {}, {}};
    for (std::uint32_t set = 1; hostile.line.size() < kHostileLineBytes; ++set) {
        hostile.needles.push_back("@" + name_marked(set, unsampled, 'b'));
        hostile.answers.push_back(hostile.line.size());
        hostile.line += hostile.needles.back() + " ";
    }
    return hostile;
}

// `k "<name>" }` statements, whose texts "Expected '=', got '"<name>"'" do
// not occur, and a comment of such texts for other names.
HostileLine statements_and_near_miss_comment() {
    const std::string before = "Expected '=', got '\"";
    std::vector<std::size_t> unsampled;
    for (const std::size_t offset : between_sampled_grams(before.size() + kName + 2)) {
        if (offset >= before.size() && offset < before.size() + kName) unsampled.push_back(offset - before.size());
    }
    HostileLine hostile{"statements and a comment of near misses", "", {}, {}};
    for (std::uint32_t set = 1; hostile.line.size() < kHostileLineBytes / 2; ++set) {
        const std::string name = name_marked(set, unsampled, 'b');
        hostile.line += "k \"" + name + "\" } ";
        hostile.needles.push_back(before + name + "\"'");
        hostile.answers.push_back(std::nullopt);
    }
    hostile.line += "#";
    for (std::uint32_t i = 0; hostile.line.size() < kHostileLineBytes; ++i) {
        hostile.line += " " + before + name_marked(1u << (i % unsampled.size()), unsampled, 'c') + "\"'";
    }
    return hostile;
}

TEST(LineSearch, ReadsALineBuiltAgainstItInProportionToItsLengthTimesItsLog) {
    for (const HostileLine& hostile : {directives_of_near_names(), statements_and_near_miss_comment()}) {
        SCOPED_TRACE(hostile.name);
        const std::size_t n = hostile.line.size();
        LineSearch search(hostile.line);
        for (std::size_t i = 0; i < hostile.needles.size(); ++i) {
            ASSERT_EQ(search.find(hostile.needles[i]), hostile.answers[i]) << hostile.needles[i];
        }
        EXPECT_LE(search.bytes_read(), 8 * n * std::bit_width(n)) << hostile.needles.size() << " texts";
    }
}

}  // namespace
}  // namespace qiml
