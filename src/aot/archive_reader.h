#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "aot/archived_cooked_aot_blob.h"
#include "aot/span.h"
#include "aot/symbol_entry.h"
#include "aot/symbol_hash.h"
#include "support/result.h"

namespace qiml::aot {

using KeyValueView = std::pair<std::string_view, std::string_view>;

// Reads a checked cache file in place. check_archive vouches only for the
// array bounds, so every table length, node index and span is tested again on
// each access and texts are tested as UTF-8: no byte sequence can make it read
// outside `bytes`, loop without end or fail. Returned texts are views into
// `bytes`; nothing here allocates after open().
class ArchiveReader {
public:
    class PairIterator;
    class PairRange;

    // Runs check_archive over `bytes`; the reader borrows them.
    static Result<ArchiveReader, std::string> open(std::span<const std::uint8_t> bytes);

    const ArchivedCookedAotBlob& root() const { return root_; }

    // The value stored for `key` through the file's hash table; the first
    // stored when a key is repeated. Slots that fail a test are passed over.
    std::optional<std::string_view> get(std::string_view key) const { return get_hashed(key, symbol_hash(key)); }
    // The same with `hash` = symbol_hash(key), computed by the caller.
    std::optional<std::string_view> get_hashed(std::string_view key, std::uint64_t hash) const;
    // Starts reading the table slot where the lookup of a key of this
    // symbol hash begins, so that the caller's own work can overlap that
    // read; no effect on any result.
    void prefetch_hashed(std::uint64_t hash) const noexcept {
        if (table_ != nullptr) __builtin_prefetch(table_ + std::size_t{static_cast<std::uint32_t>(hash) & table_mask_} * 16);
    }
    // The stored pairs in node order, skipping nodes whose spans are out of
    // range or whose texts are not valid UTF-8.
    PairRange pairs() const;
    // The pair of one assignment node, when it passes the same tests.
    std::optional<KeyValueView> pair_at(std::uint32_t node) const;

    // (start, end) of a span as byte positions of the pool, without wrapping.
    static std::pair<std::uint64_t, std::uint64_t> span_bounds(Span span) {
        return {span.start, span.end()};
    }

private:
    ArchiveReader(std::span<const std::uint8_t> bytes, const ArchivedCookedAotBlob& root);

    // The pool bytes of `span`, when the span lies inside the pool.
    std::optional<std::string_view> pool_text(Span span) const;
    // Element reads; callers keep the index below the array's count.
    Span read_span(const ArchivedArray& array, std::uint32_t index) const;
    Span key_span(std::uint32_t node) const { return read_span(root_.key_spans, node); }
    Span value_span(std::uint32_t node) const { return read_span(root_.value_spans, node); }

    std::span<const std::uint8_t> bytes_;
    ArchivedCookedAotBlob root_;

    // What every lookup needs, worked out once from the checked root
    // record: the table (null when its length is 0 or not a power of two,
    // so that every lookup answers none), the highest node index that
    // indexes all three node arrays, plus one, and where the arrays lie.
    const std::uint8_t* table_ = nullptr;
    std::uint32_t table_mask_ = 0;
    std::uint32_t node_limit_ = 0;
    const std::uint8_t* key_spans_ = nullptr;
    const std::uint8_t* value_spans_ = nullptr;
    const char* pool_ = nullptr;
    std::uint64_t pool_size_ = 0;
};

class ArchiveReader::PairIterator {
public:
    using value_type = KeyValueView;
    using difference_type = std::ptrdiff_t;
    using reference = KeyValueView;
    using iterator_category = std::forward_iterator_tag;

    PairIterator() = default;
    PairIterator(const ArchiveReader* reader, std::uint32_t node, std::uint32_t end);

    KeyValueView operator*() const { return current_; }
    PairIterator& operator++();
    PairIterator operator++(int) {
        PairIterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const PairIterator& a, const PairIterator& b) { return a.node_ == b.node_; }

private:
    void settle();  // moves to the first readable node at or after node_

    const ArchiveReader* reader_ = nullptr;
    std::uint32_t node_ = 0;
    std::uint32_t end_ = 0;
    KeyValueView current_;
};

class ArchiveReader::PairRange {
public:
    PairRange(const ArchiveReader* reader, std::uint32_t end) : reader_(reader), end_(end) {}
    PairIterator begin() const { return PairIterator(reader_, 1, end_); }
    PairIterator end() const { return PairIterator(reader_, end_, end_); }

private:
    const ArchiveReader* reader_;
    std::uint32_t end_;
};

}  // namespace qiml::aot
