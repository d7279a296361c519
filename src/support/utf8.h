#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qiml::utf8 {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the code point that starts at `pos`. On success returns it and sets
// `length` to its byte count; on a malformed, overlong, surrogate or truncated
// sequence returns kInvalid with `length` 1.
inline char32_t decode(std::string_view text, std::size_t pos, std::size_t& length) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const unsigned char b0 = s[pos];
    length = 1;
    if (b0 < 0x80) return b0;
    auto cont = [&](std::size_t i) { return pos + i < n && (s[pos + i] & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(1)) return kInvalid;
        length = 2;
        return (char32_t(b0 & 0x1F) << 6) | (s[pos + 1] & 0x3F);
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return kInvalid;
        char32_t cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(s[pos + 1] & 0x3F) << 6) |
                      (s[pos + 2] & 0x3F);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
        length = 3;
        return cp;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return kInvalid;
        char32_t cp = (char32_t(b0 & 0x07) << 18) | (char32_t(s[pos + 1] & 0x3F) << 12) |
                      (char32_t(s[pos + 2] & 0x3F) << 6) | (s[pos + 3] & 0x3F);
        if (cp < 0x10000 || cp > 0x10FFFF) return kInvalid;
        length = 4;
        return cp;
    }
    return kInvalid;
}

// True when no byte has its high bit set. Texts of up to sixteen bytes, the
// usual keys and values, take at most two overlapping loads per half.
inline bool is_ascii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t high = 0;
    if (n >= 8) {
        std::uint64_t word;
        for (; n > 8; p += 8, n -= 8) {
            __builtin_memcpy(&word, p, 8);
            high |= word;
        }
        __builtin_memcpy(&word, p + n - 8, 8);  // the last eight, overlapping
        high |= word;
    } else if (n >= 4) {
        std::uint32_t head, tail;
        __builtin_memcpy(&head, p, 4);
        __builtin_memcpy(&tail, p + n - 4, 4);
        high = head | tail;
    } else {
        for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
    }
    return (high & 0x8080808080808080ULL) == 0;
}

inline bool is_valid(std::string_view text) {
    if (text.size() <= 16 && is_ascii(text)) return true;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        // ASCII fast path, eight bytes at a time.
        while (pos + 8 <= n) {
            std::uint64_t chunk;
            __builtin_memcpy(&chunk, text.data() + pos, 8);
            if (chunk & 0x8080808080808080ULL) break;
            pos += 8;
        }
        if (pos >= n) break;
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        std::size_t length;
        if (decode(text, pos, length) == kInvalid) return false;
        pos += length;
    }
    return true;
}

// Number of code points of valid UTF-8 text (each invalid byte counts as one).
inline std::size_t count_chars(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length, ++count) {
        decode(text, pos, length);
    }
    return count;
}

inline void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace qiml::utf8
