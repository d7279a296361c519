#include "aot/archive_reader.h"

#include "aot/archive_layout.h"
#include "aot/check_archive.h"
#include "aot/little_endian.h"
#include "aot/symbol_hash.h"
#include "support/short_bytes.h"
#include "support/utf8.h"

namespace qiml::aot {

using namespace layout;

Result<ArchiveReader, std::string> ArchiveReader::open(std::span<const std::uint8_t> bytes) {
    auto root = check_archive(bytes);
    if (!root.ok()) return std::move(root).error();
    return ArchiveReader(bytes, *root);
}

ArchiveReader::ArchiveReader(std::span<const std::uint8_t> bytes, const ArchivedCookedAotBlob& root)
    : bytes_(bytes), root_(root) {
    const std::uint32_t n = root_.hash_table.count;
    if (n != 0 && (n & (n - 1)) == 0) {
        table_ = bytes_.data() + root_.hash_table.start;
        table_mask_ = n - 1;
    }
    node_limit_ = root_.nodes.count;
    if (root_.key_spans.count < node_limit_) node_limit_ = root_.key_spans.count;
    if (root_.value_spans.count < node_limit_) node_limit_ = root_.value_spans.count;
    key_spans_ = bytes_.data() + root_.key_spans.start;
    value_spans_ = bytes_.data() + root_.value_spans.start;
    pool_ = reinterpret_cast<const char*>(bytes_.data()) + root_.string_blob.start;
    pool_size_ = root_.string_blob.count;
}

Span ArchiveReader::read_span(const ArchivedArray& array, std::uint32_t index) const {
    const std::uint8_t* p = bytes_.data() + array.start + std::size_t{index} * kSpanSize;
    return Span{load_le32(p), load_le32(p + 4)};
}

std::optional<std::string_view> ArchiveReader::pool_text(Span span) const {
    if (span.end() > root_.string_blob.count) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + root_.string_blob.start + span.start,
                            span.len);
}

std::optional<std::string_view> ArchiveReader::get_hashed(std::string_view key, std::uint64_t h) const {
    if (table_ == nullptr) return std::nullopt;
    const std::uint32_t mask = table_mask_;
    // At most every slot once; the first empty slot ends the probe.
    std::uint32_t i = static_cast<std::uint32_t>(h) & mask;
    for (std::uint32_t examined = 0; examined <= mask; ++examined, i = (i + 1) & mask) {
        const std::uint8_t* slot = table_ + std::size_t{i} * kSymbolEntrySize;
        const std::uint32_t node = load_le32(slot + kSymbolNodeOffset);
        if (node == NONE_INDEX) return std::nullopt;
        if (load_le64(slot) != h || node >= node_limit_) continue;
        const std::uint8_t* key_span = key_spans_ + std::size_t{node} * kSpanSize;
        const std::uint32_t key_start = load_le32(key_span);
        const std::uint32_t key_len = load_le32(key_span + 4);
        if (std::uint64_t{key_start} + key_len > pool_size_ || !same_bytes({pool_ + key_start, key_len}, key)) continue;
        const std::uint8_t* value_span = value_spans_ + std::size_t{node} * kSpanSize;
        const std::uint32_t value_start = load_le32(value_span);
        const std::uint32_t value_len = load_le32(value_span + 4);
        if (std::uint64_t{value_start} + value_len > pool_size_) continue;
        const std::string_view value(pool_ + value_start, value_len);
        if (!utf8::is_valid(value)) continue;
        return value;
    }
    return std::nullopt;
}

std::optional<KeyValueView> ArchiveReader::pair_at(std::uint32_t node) const {
    if (node >= root_.key_spans.count || node >= root_.value_spans.count) return std::nullopt;
    const auto key = pool_text(key_span(node));
    if (!key || !utf8::is_valid(*key)) return std::nullopt;
    const auto value = pool_text(value_span(node));
    if (!value || !utf8::is_valid(*value)) return std::nullopt;
    return KeyValueView{*key, *value};
}

ArchiveReader::PairRange ArchiveReader::pairs() const {
    // Node 0 is the root; with no nodes at all the range is empty.
    const std::uint32_t end = root_.nodes.count == 0 ? 1 : root_.nodes.count;
    return PairRange(this, end);
}

ArchiveReader::PairIterator::PairIterator(const ArchiveReader* reader, std::uint32_t node, std::uint32_t end)
    : reader_(reader), node_(node), end_(end) {
    settle();
}

ArchiveReader::PairIterator& ArchiveReader::PairIterator::operator++() {
    ++node_;
    settle();
    return *this;
}

void ArchiveReader::PairIterator::settle() {
    for (; node_ < end_; ++node_) {
        if (auto pair = reader_->pair_at(node_)) {
            current_ = *pair;
            return;
        }
    }
    node_ = end_;
}

}  // namespace qiml::aot
