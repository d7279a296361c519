#include "types_qim/number_rules.h"

#include <cstdint>

#include "types_qim/ascii_case.h"

namespace qiml::types_qim {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_i32_text(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos == text.size()) return false;
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    std::uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        if (!is_digit(text[pos])) return false;
        value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
        if (value > limit) return false;  // also keeps the accumulator from overflowing
    }
    return true;
}

bool is_f64_text(std::string_view text) {
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::string_view rest = text.substr(pos);
    if (equals_ignoring_ascii_case(rest, "inf") || equals_ignoring_ascii_case(rest, "infinity") ||
        equals_ignoring_ascii_case(rest, "nan")) {
        return true;
    }
    std::size_t integer_digits = 0;
    while (pos < text.size() && is_digit(text[pos])) ++pos, ++integer_digits;
    std::size_t fraction_digits = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && is_digit(text[pos])) ++pos, ++fraction_digits;
    }
    if (integer_digits == 0 && fraction_digits == 0) return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        std::size_t exponent_digits = 0;
        while (pos < text.size() && is_digit(text[pos])) ++pos, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return pos == text.size();
}

}  // namespace qiml::types_qim
