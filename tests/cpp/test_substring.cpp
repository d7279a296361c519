#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "case_table_test_support.h"
#include "support/substring.h"

namespace qiml {
namespace {

using namespace std::string_literals;

struct SubstringCase {
    const char* name;
    std::string haystack;
    std::string needle;
    bool found;
};

void PrintTo(const SubstringCase& c, std::ostream* os) { test::print_case(c.name, c.needle.substr(0, 40), os); }

class SubstringTable : public ::testing::TestWithParam<SubstringCase> {};

// Answers as std::string_view::find does, for needles of every length class
// on both sides of kDirectlyComparedNeedle and past 256 bytes, where glibc's
// memmem changes method.
TEST_P(SubstringTable, AnswersAsFindDoes) {
    const SubstringCase& c = GetParam();
    EXPECT_EQ(has_substring(c.haystack, c.needle), c.found);
    EXPECT_EQ(std::string_view(c.haystack).find(c.needle) != std::string_view::npos, c.found);
}

const std::string kRun(1000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, SubstringTable,
    ::testing::Values(SubstringCase{"EmptyInEmpty", "", "", true},
                      SubstringCase{"EmptyInText", "key", "", true},
                      SubstringCase{"TextInEmpty", "", "k", false},
                      SubstringCase{"Whole", "key", "key", true},
                      SubstringCase{"LongerThanHaystack", "key", "keys", false},
                      SubstringCase{"OneByteAtEnd", "key", "y", true},
                      SubstringCase{"TwoBytesMissing", "key", "ye", false},
                      SubstringCase{"AtStart", "server.port", "server", true},
                      SubstringCase{"AtEnd", "server.port", ".port", true},
                      SubstringCase{"Overlapping", "aaab", "aab", true},
                      SubstringCase{"CaseMatters", "Port", "port", false},
                      SubstringCase{"ZeroBytesCount", "a\0b\0c"s, "b\0c"s, true},
                      SubstringCase{"ZeroByteDoesNotEnd", "a\0b"s, "a\0c"s, false},
                      SubstringCase{"MultiByteCharacters", "größe", "öß", true},
                      SubstringCase{"LongNeedleAtEnd", kRun + "b", kRun.substr(1) + "b", true},
                      SubstringCase{"LongNeedleNearlyEverywhere", kRun + kRun, kRun.substr(1) + "b", false},
                      SubstringCase{"LongestDirectNeedleNearlyEverywhere", kRun,
                                    std::string(kDirectlyComparedNeedle - 1, 'a') + "b", false},
                      SubstringCase{"ShortestLongNeedleAtEnd", kRun + "b",
                                    std::string(kDirectlyComparedNeedle, 'a') + "b", true},
                      SubstringCase{"ShortNeedleNearlyEverywhere", kRun, kRun.substr(0, 200) + "b", false}),
    test::CaseName());

}  // namespace
}  // namespace qiml
