#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "case_table_test_support.h"
#include "support/suffix_array.h"

namespace qiml {
namespace {

// Each suffix exactly once, each before the next: the sorted order.
void expect_sorted_suffixes(const std::string& text) {
    const PageVector<std::uint32_t> sa = suffix_array(text);
    ASSERT_EQ(sa.size(), text.size());
    std::vector<bool> seen(text.size(), false);
    for (const std::uint32_t position : sa) {
        ASSERT_LT(position, text.size());
        ASSERT_FALSE(seen[position]) << position;
        seen[position] = true;
    }
    const std::string_view view = text;
    for (std::size_t i = 1; i < sa.size(); ++i) {
        ASSERT_LT(view.substr(sa[i - 1]), view.substr(sa[i])) << "at rank " << i;
    }
}

// Every text of up to nine bytes over a NUL, a letter and a byte past ASCII.
TEST(SuffixArray, SortsEveryShortText) {
    const std::string alphabet("\0a\xFF", 3);
    std::vector<std::string> texts = {""};
    for (std::size_t begin = 0; texts.back().size() < 9;) {
        const std::size_t end = texts.size();
        for (std::size_t i = begin; i < end; ++i) {
            for (const char c : alphabet) texts.push_back(texts[i] + c);
        }
        begin = end;
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(test::c_literal(text));
        expect_sorted_suffixes(text);
    }
}

// Long runs, periods and near periods, which sorting by recursion must take
// through several levels, and random bytes.
TEST(SuffixArray, SortsRepetitiveAndRandomTexts) {
    std::string fibonacci = "a";
    for (std::string previous = "b"; fibonacci.size() < 20000;) {
        std::string next = fibonacci + previous;
        previous = std::move(fibonacci);
        fibonacci = std::move(next);
    }
    const auto repeated = [](std::string_view period, std::size_t size) {
        std::string text;
        while (text.size() < size) text += period;
        return text;
    };
    std::mt19937 random(11);
    std::string two_letters;
    std::string any_bytes;
    for (int i = 0; i < 20000; ++i) {
        two_letters += "ab"[random() % 2];
        any_bytes += static_cast<char>(random() % 256);
    }
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"one byte", std::string(20000, 'a')},
        {"one NUL byte", std::string(20000, '\0')},
        {"a run then a smaller byte", std::string(20000, 'b') + "a"},
        {"a run then a greater byte", std::string(20000, 'a') + "b"},
        {"period two", repeated("ab", 20000)},
        {"period three", repeated("aab", 20000)},
        {"period six with a break", repeated("abcabd", 10000) + "x" + repeated("abcabd", 10000)},
        {"descending bytes", repeated("\xFF\xFE\x80\x7F\x01", 20000)},
        {"Fibonacci word", fibonacci},
        {"two random letters", two_letters},
        {"random bytes", any_bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_sorted_suffixes(c.text);
    }
}

}  // namespace
}  // namespace qiml
