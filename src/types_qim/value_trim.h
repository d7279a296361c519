#pragma once

#include <string_view>

#include "support/unicode.h"

namespace qiml::types_qim {

// unicode::trim with a fast path: values are almost always ASCII at both
// ends, so ASCII white space (U+0009..U+000D, U+0020) is stripped here and
// the full Unicode trim runs only when an end is a non-ASCII byte.
inline std::string_view trim_value(std::string_view text) {
    auto is_ascii_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_ascii_space(text[begin])) ++begin;
    while (end > begin && is_ascii_space(text[end - 1])) --end;
    text = text.substr(begin, end - begin);
    if (!text.empty() && (static_cast<unsigned char>(text.front()) >= 0x80 ||
                          static_cast<unsigned char>(text.back()) >= 0x80)) {
        return unicode::trim(text);
    }
    return text;
}

}  // namespace qiml::types_qim
