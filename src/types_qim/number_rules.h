#pragma once

#include <string_view>

namespace qiml::types_qim {

// The library's only two number grammars. Both take the text exactly as
// given: no blanks, no "_", no hexadecimal, no locale.

// Signed 32-bit integer: an optional "+" or "-", one or more ASCII digits,
// and a value from -2147483648 to 2147483647 (leading zeros allowed).
bool is_i32_text(std::string_view text);

// 64-bit float: an optional sign, then "inf", "infinity" or "nan" in any case,
// or a decimal number (digits with an optional fraction, or "." and digits)
// with an optional exponent of any length. Magnitudes beyond the range of a
// double are accepted (as infinity or zero).
bool is_f64_text(std::string_view text);

}  // namespace qiml::types_qim
