#include "aot/soa_builder.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace qiml::aot {

namespace {

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
// The reservation is a hint; a file of many blank lines must not reserve
// gigabytes, so it is capped.
constexpr std::size_t kMaxReservedTextBytes = std::size_t{1} << 27;
constexpr std::size_t kMaxReservedRecords = std::size_t{1} << 22;
constexpr std::size_t kTextBytesPerAssignment = 32;
constexpr std::size_t kMinTableLength = 16;

QimlError invalid_value(const char* details, const char* expected) {
    return QimlError(InvalidValue{details, expected});
}

}  // namespace

SoaBuilder SoaBuilder::with_capacity(std::size_t expected) {
    SoaBuilder builder;
    CookedAotBlob empty = CookedAotBlob::empty();
    builder.string_blob = std::move(empty.string_blob);
    builder.nodes = std::move(empty.nodes);
    builder.key_spans = std::move(empty.key_spans);
    builder.value_spans = std::move(empty.value_spans);

    const std::size_t text_bytes =
        expected > kMaxReservedTextBytes / kTextBytesPerAssignment ? kMaxReservedTextBytes
                                                                   : expected * kTextBytesPerAssignment;
    const std::size_t records = std::min(expected, kMaxReservedRecords);
    builder.string_blob.reserve(text_bytes);
    builder.nodes.reserve(builder.nodes.size() + records);
    builder.key_spans.reserve(builder.key_spans.size() + records);
    builder.value_spans.reserve(builder.value_spans.size() + records);
    builder.symbols.reserve(records);
    builder.queue_type_checks.reserve(records);
    return builder;
}

Result<Span> SoaBuilder::push_string(std::string_view text) {
    const std::size_t start = string_blob.size();
    if (start > kU32Max) {
        return invalid_value("string blob exceeds u32 address space", "input <= 4GB");
    }
    if (text.size() > kU32Max) return invalid_value("string length exceeds u32", "single token <= 4GB");
    string_blob.append(text);
    return Span{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text.size())};
}

Result<std::uint32_t> SoaBuilder::push_assignment(std::string_view key, std::string_view value) {
    auto key_span = push_string(key);
    if (!key_span.ok()) return std::move(key_span).error();
    auto value_span = push_string(value);
    if (!value_span.ok()) return std::move(value_span).error();
    if (nodes.size() > kU32Max) return invalid_value("node count exceeds u32", "<= 4,294,967,295 nodes");
    const auto idx = static_cast<std::uint32_t>(nodes.size());

    nodes.push_back(FlatNode{static_cast<std::uint32_t>(NodeKind::Assignment), 0, NONE_INDEX, NONE_INDEX});
    key_spans.push_back(*key_span);
    value_spans.push_back(*value_span);
    if (last_root_child && *last_root_child < nodes.size()) {
        nodes[*last_root_child].next_sibling = idx;
    } else {
        nodes[0].first_child = idx;
    }
    last_root_child = idx;

    queue_type_checks.push_back(idx);
    if (!value.empty() && value.front() == '$') queue_ref_resolve.push_back(idx);
    return idx;
}

Result<std::string_view> SoaBuilder::span_bytes(std::uint32_t start, std::uint32_t len) const {
    if (auto bytes = pool_bytes(Span{start, len})) return *bytes;
    return invalid_value("span points outside string blob", "valid span range");
}

bool SoaBuilder::same_key(const SymbolEntry& a, const SymbolEntry& b) const {
    if (a.hash != b.hash) return false;
    const auto key = symbol_key(a.node_index);
    return key && key == symbol_key(b.node_index);
}

CookedAotBlob SoaBuilder::finish() && {
    // Sized by every assignment pushed, repeats included, as always.
    const std::size_t length = std::max(kMinTableLength, std::bit_ceil(2 * symbols.size()));
    const std::size_t mask = length - 1;
    std::vector<SymbolEntry> table(length);  // every slot {0, NONE_INDEX}
    for (const SymbolEntry& symbol : symbols) {
        // A lookup stops at a key's first entry, so a later assignment of
        // the same key gets none: it could never be reached, and a long
        // file of repeats would grow one probe run without end.
        std::size_t i = symbol.hash & mask;
        while (!table[i].empty() && !same_key(table[i], symbol)) i = (i + 1) & mask;
        if (table[i].empty()) table[i] = symbol;
    }

    CookedAotBlob blob;
    blob.version = kCacheFormatVersion;
    blob.string_blob = std::move(string_blob);
    blob.nodes = std::move(nodes);
    blob.key_spans = std::move(key_spans);
    blob.value_spans = std::move(value_spans);
    blob.hash_table = std::move(table);
    return blob;
}

}  // namespace qiml::aot
