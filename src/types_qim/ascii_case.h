#pragma once

#include <cstddef>
#include <string_view>

// Case folding of ASCII letters alone, for the words and names that the
// built-in types match without case; every other byte stays as it is.
namespace qiml::types_qim {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` is `lower_word` (lower-case ASCII) but for the case of its letters.
constexpr bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower_word[i]) return false;
    }
    return true;
}

}  // namespace qiml::types_qim
