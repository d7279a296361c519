#include "types_qim/number_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace qiml::types_qim {
namespace {

using namespace std::string_literals;

TEST(NumberRules, I32) {
    const std::pair<std::string, bool> cases[] = {
        {"0", true}, {"-0", true}, {"+0", true}, {"2147483647", true}, {"-2147483648", true},
        {"0000000000000000000000002147483647", true},  // leading zeros do not count toward overflow
        {"2147483648", false}, {"-2147483649", false}, {"4294967296", false},
        {"18446744073709551617", false},  // would wrap a 64-bit accumulator
        {"", false}, {"+", false}, {"-", false}, {"--1", false}, {"1-", false}, {"1 ", false}, {" 1", false},
        {"1.", false}, {"0x10", false}, {"1\0"s, false}, {"\xef\xbc\x91", false},  // FULLWIDTH DIGIT ONE
    };
    for (const auto& [text, accepted] : cases) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_EQ(is_i32_text(text), accepted);
    }
}

TEST(NumberRules, F64) {
    const std::pair<std::string, bool> cases[] = {
        {"0", true}, {"-0.0", true}, {"5.", true}, {".5", true}, {"-.5e-3", true}, {"1.e5", true},
        {"1e0005", true}, {"1e99999999999999999999999", true}, {"1e-99999999999999999999999", true},
        {"inf", true}, {"INF", true}, {"-Infinity", true}, {"+nan", true}, {"nAn", true},
        {"", false}, {"+", false}, {".", false}, {"-.", false}, {".e5", false}, {"e5", false}, {"1e", false},
        {"1e-", false}, {"1e5.5", false}, {"1.2.3", false}, {"1..2", false}, {"++1", false}, {"inf ", false},
        {"infinityy", false}, {"in", false}, {"nan1", false}, {"1f", false}, {"1d", false}, {"0x1p3", false},
        {"1\0"s, false}, {"1,5", false},
    };
    for (const auto& [text, accepted] : cases) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_EQ(is_f64_text(text), accepted);
    }
}

}  // namespace
}  // namespace qiml::types_qim
