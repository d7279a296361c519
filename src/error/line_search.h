#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/seeded_hash.h"
#include "support/text.h"

namespace qiml {

// Byte offset of the first occurrence of `needle` in `text`, or absent. Takes
// time linear in both, however much of the needle recurs in the text.
std::optional<std::size_t> first_occurrence(std::string_view text, std::string_view needle);

// Lines up to this many bytes are searched directly every time.
inline constexpr std::size_t kDirectlySearchedLine = 256;

// The first occurrences of texts in one line. A text with thousands of errors
// on one long line asks this of the same line thousands of times, and each
// direct search may read the whole line. So once direct searches have read the
// line many times over, the places of its four-byte grams are indexed, and a
// search checks only the places of the rarest of the needle's grams.
class LineSearch {
public:
    explicit LineSearch(std::string_view line) : line_(line) {}

    std::optional<std::size_t> find(std::string_view needle);

    // Direct searches may read the line this many times over before it is
    // indexed, which costs about as much: a line searched for a few texts is
    // never indexed.
    static constexpr std::size_t kRereadsBeforeIndex = 32;

private:
    static constexpr std::size_t kGram = 4;

    std::optional<std::size_t> search(std::string_view needle);
    void build_index();
    std::span<const std::uint32_t> places_of(std::uint32_t gram) const;
    std::optional<std::size_t> find_indexed(std::string_view needle) const;

    std::string_view line_;
    std::size_t bytes_read_ = 0;  // by direct searches, before the index is built
    bool indexed_ = false;
    std::vector<std::uint32_t> places_;  // of every gram, in order of gram and then of place
    // Every answer given: many errors share one text ("@schema"), and a
    // needle shorter than a gram has no gram to look up.
    std::unordered_map<Text, std::optional<std::size_t>, SeededTextHash, TextEqual> answers_;
};

}  // namespace qiml
