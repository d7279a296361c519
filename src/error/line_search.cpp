#include "error/line_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <numeric>

namespace qiml {
namespace {

// At most this many of a needle's grams are looked up to find its rarest.
constexpr std::size_t kGramSamples = 8;

std::uint32_t gram_at(std::string_view text, std::size_t position) {
    std::uint32_t gram;
    std::memcpy(&gram, text.data() + position, sizeof gram);
    return gram;
}

}  // namespace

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
    if (needle.size() > line_.size()) return std::nullopt;
    if (auto known = answers_.find(needle); known != answers_.end()) return known->second;
    std::optional<std::size_t> found = search(needle);
    answers_.emplace(needle, found);
    return found;
}

std::optional<std::size_t> LineSearch::search(std::string_view needle) {
    if (!indexed_) {
        // Positions are indexed in 32 bits.
        if (bytes_read_ < kRereadsBeforeIndex * line_.size() ||
            line_.size() > std::numeric_limits<std::uint32_t>::max()) {
            std::optional<std::size_t> found = first_occurrence(line_, needle);
            bytes_read_ += found ? *found + needle.size() : line_.size();
            return found;
        }
        build_index();
    }
    return needle.size() < kGram ? first_occurrence(line_, needle) : find_indexed(needle);
}

void LineSearch::build_index() {
    // Places in order of their grams, and of place within one gram: stable
    // counting sorts by each byte of the gram, the least significant first.
    places_.resize(line_.size() >= kGram ? line_.size() - kGram + 1 : 0);
    std::iota(places_.begin(), places_.end(), std::uint32_t{0});
    std::vector<std::uint32_t> sorted(places_.size());
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const auto digit = [&](std::uint32_t place) { return gram_at(line_, place) >> shift & 0xFF; };
        std::array<std::uint32_t, 257> next{};
        for (const std::uint32_t place : places_) ++next[digit(place) + 1];
        std::partial_sum(next.begin(), next.end(), next.begin());
        for (const std::uint32_t place : places_) sorted[next[digit(place)]++] = place;
        places_.swap(sorted);
    }
    indexed_ = true;
}

std::span<const std::uint32_t> LineSearch::places_of(std::uint32_t gram) const {
    const auto before = [this](std::uint32_t place, std::uint32_t wanted) { return gram_at(line_, place) < wanted; };
    const auto after = [this](std::uint32_t wanted, std::uint32_t place) { return wanted < gram_at(line_, place); };
    const auto first = std::lower_bound(places_.begin(), places_.end(), gram, before);
    return {first, std::upper_bound(first, places_.end(), gram, after)};
}

std::optional<std::size_t> LineSearch::find_indexed(std::string_view needle) const {
    // The rarest of a few grams spread over the needle, both ends included,
    // leaves the fewest places to check.
    const std::size_t last_offset = needle.size() - kGram;
    const std::size_t samples = std::min(last_offset + 1, kGramSamples);
    std::span<const std::uint32_t> rarest;
    std::size_t rarest_offset = 0;
    for (std::size_t s = 0; s < samples; ++s) {
        const std::size_t offset = samples == 1 ? 0 : s * last_offset / (samples - 1);
        const std::span<const std::uint32_t> places = places_of(gram_at(needle, offset));
        if (places.empty()) return std::nullopt;
        if (s == 0 || places.size() < rarest.size()) {
            rarest = places;
            rarest_offset = offset;
        }
    }
    // Places come in ascending order, so the first whole match is the first occurrence.
    for (const std::size_t position : rarest) {
        if (position < rarest_offset) continue;
        const std::size_t start = position - rarest_offset;
        if (start + needle.size() > line_.size()) break;
        if (line_.substr(start, needle.size()) == needle) return start;
    }
    return std::nullopt;
}

}  // namespace qiml
