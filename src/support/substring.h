#pragma once

#include <cstddef>
#include <string_view>

namespace qiml {

// Needles up to this many bytes are searched for directly (see has_substring).
inline constexpr std::size_t kDirectlyComparedNeedle = 32;

// Whether a needle longer than kDirectlyComparedNeedle occurs in `haystack`,
// in time linear in both.
bool has_long_substring(std::string_view haystack, std::string_view needle);

// Whether `needle` occurs in `haystack` as contiguous bytes; the empty needle
// occurs in every text. Takes time linear in both, unlike
// std::string_view::find alone, which retries the whole needle at every start
// and so grows with their product when a long needle nearly matches often.
inline bool has_substring(std::string_view haystack, std::string_view needle) {
    // A short needle is compared at each start that begins with its first
    // byte: at most that many bytes per byte of the haystack, and no setup,
    // which is most of the cost of searching many short keys.
    if (needle.size() <= kDirectlyComparedNeedle) return haystack.find(needle) != std::string_view::npos;
    return has_long_substring(haystack, needle);
}

}  // namespace qiml
