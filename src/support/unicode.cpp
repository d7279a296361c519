#include "support/unicode.h"

#include <algorithm>
#include <cstddef>

#include "support/utf8.h"

namespace qiml::unicode {
namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

#include "support/unicode_tables.inc"

template <std::size_t N>
bool in_ranges(const CodePointRange (&ranges)[N], char32_t cp) {
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                               [](char32_t c, const CodePointRange& r) { return c < r.first; });
    return it != std::begin(ranges) && cp <= (it - 1)->last;
}

}  // namespace

bool is_white_space(char32_t cp) {
    if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
    return in_ranges(kWhiteSpaceRanges, cp);
}

bool is_alphabetic(char32_t cp) {
    if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
    return in_ranges(kAlphabeticRanges, cp);
}

bool is_numeric(char32_t cp) {
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    return in_ranges(kNumericRanges, cp);
}

std::string_view trim_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length;
        char32_t cp = utf8::decode(text, pos, length);
        if (cp == utf8::kInvalid || !is_white_space(cp)) break;
        pos += length;
    }
    return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        auto byte = static_cast<unsigned char>(text[end - 1]);
        if (byte < 0x80) {
            if (!is_white_space(byte)) break;
            --end;
            continue;
        }
        // Step back to the lead byte of the last (at most four-byte) sequence.
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        std::size_t length;
        char32_t cp = utf8::decode(text, start, length);
        if (cp == utf8::kInvalid || start + length != end || !is_white_space(cp)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

}  // namespace qiml::unicode
