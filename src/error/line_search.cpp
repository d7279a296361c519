#include "error/line_search.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "support/suffix_array.h"

namespace qiml {

std::optional<std::size_t> first_occurrence(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    if (needle.size() > text.size()) return std::nullopt;
    // Knuth-Morris-Pratt: border[i] is the length of the longest proper prefix
    // of needle[0..i] that also ends it, where a partial match resumes.
    std::vector<std::size_t> border(needle.size(), 0);
    for (std::size_t i = 1, length = 0; i < needle.size(); ++i) {
        while (length > 0 && needle[i] != needle[length]) length = border[length - 1];
        if (needle[i] == needle[length]) ++length;
        border[i] = length;
    }
    std::size_t matched = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (matched == 0) {
            // Nothing matched: skip straight to the next possible start.
            i = text.find(needle.front(), i);
            if (i == std::string_view::npos) return std::nullopt;
        }
        while (matched > 0 && text[i] != needle[matched]) matched = border[matched - 1];
        if (text[i] == needle[matched]) ++matched;
        if (matched == needle.size()) return i + 1 - matched;
    }
    return std::nullopt;
}

std::optional<std::size_t> LineSearch::find(std::string_view needle) {
    if (needle.empty()) return 0;
    if (needle.size() > line_.size()) return std::nullopt;
    if (auto known = answers_.find(needle); known != answers_.end()) return known->second;
    std::optional<std::size_t> found = search(needle);
    answers_.emplace(needle, found);
    return found;
}

std::optional<std::size_t> LineSearch::search(std::string_view needle) {
    if (!suffixes_) {
        // A direct search reads at most the bytes counted here, and at least
        // its needle's length is counted, so the direct searches of a line
        // read it at most one time more than allowed, whatever the texts.
        if (bytes_read_ < rereads_before_index_ * line_.size() || line_.size() > kMaxSuffixSortedBytes) {
            std::optional<std::size_t> found = first_occurrence(line_, needle);
            bytes_read_ += found ? *found + needle.size() : line_.size();
            return found;
        }
        suffixes_.emplace(suffix_array(line_));
    }
    return find_indexed(needle);
}

std::optional<std::size_t> LineSearch::find_indexed(std::string_view needle) {
    // Compares the start of a suffix with the needle, as the suffixes are ordered.
    const auto compare = [&](std::uint32_t position) {
        const std::string_view start = line_.substr(position, needle.size());
        bytes_read_ += start.size();
        return start.compare(needle);
    };
    const std::span<const std::uint32_t> suffixes = suffixes_->values();
    const auto first = std::partition_point(suffixes.begin(), suffixes.end(),
                                            [&](std::uint32_t position) { return compare(position) < 0; });
    const auto last = std::partition_point(first, suffixes.end(),
                                           [&](std::uint32_t position) { return compare(position) == 0; });
    if (first == last) return std::nullopt;
    return suffixes_->minimum(static_cast<std::size_t>(first - suffixes.begin()),
                              static_cast<std::size_t>(last - suffixes.begin()));
}

}  // namespace qiml
