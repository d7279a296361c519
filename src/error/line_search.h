#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "support/range_minimum.h"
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
// line many times over, its suffixes are sorted, in time linear in the line:
// the suffixes that begin with a text form one range of them, found by two
// binary searches, and the least start position in that range is the first
// occurrence. A search for a text of m bytes then reads O(m log N) bytes of a
// line of N, however the line and the texts repeat.
class LineSearch {
public:
    // Direct searches may read the line this many times over before it is
    // indexed: a line searched for a few texts is never indexed, and the
    // direct searches of any line cost at most a few sorts of its suffixes,
    // which take from about 6 to a few thousand reads of it.
    static constexpr std::size_t kRereadsBeforeIndex = 32;

    explicit LineSearch(std::string_view line, std::size_t rereads_before_index = kRereadsBeforeIndex)
        : line_(line), rereads_before_index_(rereads_before_index) {}

    std::optional<std::size_t> find(std::string_view needle);

    // Bytes of the line that searches have read or compared with their texts:
    // the measure of their work.
    std::size_t bytes_read() const { return bytes_read_; }

private:
    std::optional<std::size_t> search(std::string_view needle);
    std::optional<std::size_t> find_indexed(std::string_view needle);

    std::string_view line_;
    std::size_t rereads_before_index_;
    std::size_t bytes_read_ = 0;
    // The start positions of the line's suffixes in their order, once indexed.
    std::optional<RangeMinimum> suffixes_;
    // Every answer given: many errors share one text ("@schema").
    std::unordered_map<Text, std::optional<std::size_t>, SeededTextHash, TextEqual> answers_;
};

}  // namespace qiml
