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

Span ArchiveReader::read_span(const ArchivedArray& array, std::uint32_t index) const {
    const std::uint8_t* p = bytes_.data() + array.start + std::size_t{index} * kSpanSize;
    return Span{load_le32(p), load_le32(p + 4)};
}

SymbolEntry ArchiveReader::slot(std::uint32_t index) const {
    const std::uint8_t* p = bytes_.data() + root_.hash_table.start + std::size_t{index} * kSymbolEntrySize;
    return SymbolEntry{load_le64(p), load_le32(p + kSymbolNodeOffset)};
}

std::optional<std::string_view> ArchiveReader::pool_text(Span span) const {
    if (span.end() > root_.string_blob.count) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + root_.string_blob.start + span.start,
                            span.len);
}

std::optional<std::string_view> ArchiveReader::get_hashed(std::string_view key, std::uint64_t h) const {
    const std::uint32_t n = root_.hash_table.count;
    if (n == 0 || (n & (n - 1)) != 0) return std::nullopt;
    const std::uint32_t mask = n - 1;
    // The node must index all three arrays.
    std::uint32_t node_limit = root_.nodes.count;
    if (root_.key_spans.count < node_limit) node_limit = root_.key_spans.count;
    if (root_.value_spans.count < node_limit) node_limit = root_.value_spans.count;

    std::uint32_t i = static_cast<std::uint32_t>(h) & mask;
    for (std::uint32_t examined = 0; examined < n; ++examined, i = (i + 1) & mask) {
        const SymbolEntry entry = slot(i);
        if (entry.empty()) return std::nullopt;
        if (entry.hash != h || entry.node_index >= node_limit) continue;
        const auto stored_key = pool_text(key_span(entry.node_index));
        if (!stored_key || !same_bytes(*stored_key, key)) continue;
        const auto value = pool_text(value_span(entry.node_index));
        if (!value || !utf8::is_valid(*value)) continue;
        return value;
    }
    return std::nullopt;
}

void ArchiveReader::prefetch_hashed(std::uint64_t hash) const noexcept {
    const std::uint32_t n = root_.hash_table.count;
    if (n == 0 || (n & (n - 1)) != 0) return;
    const std::uint32_t i = static_cast<std::uint32_t>(hash) & (n - 1);
    __builtin_prefetch(bytes_.data() + root_.hash_table.start + std::size_t{i} * kSymbolEntrySize);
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
