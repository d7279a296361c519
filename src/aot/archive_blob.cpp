#include "aot/archive_blob.h"

#include <array>
#include <cstring>
#include <limits>

#include "aot/archive_layout.h"
#include "aot/little_endian.h"

namespace qiml::aot {

using namespace layout;

Result<ArchiveBytes, std::string> archive_blob(const CookedAotBlob& blob) {
    const std::array<std::size_t, kArrayCount> counts = {blob.string_blob.size(), blob.nodes.size(),
                                                         blob.key_spans.size(), blob.value_spans.size(),
                                                         blob.hash_table.size()};
    std::array<std::size_t, kArrayCount> starts{};
    std::size_t pos = 0;
    for (std::size_t a = 0; a < kArrayCount; ++a) {
        if (counts[a] > std::numeric_limits<std::uint32_t>::max()) {
            return std::string(kArrayName[a]) + " has more elements than a u32 count can hold";
        }
        starts[a] = align_up(pos, kElementAlign[a]);
        pos = starts[a] + counts[a] * kElementSize[a];
    }
    const std::size_t root = align_up(pos, kRootAlign);

    std::array<std::int32_t, kArrayCount> offsets{};
    for (std::size_t a = 0; a < kArrayCount; ++a) {
        const auto offset = static_cast<std::int64_t>(starts[a]) -
                            static_cast<std::int64_t>(root + offset_field(a));
        if (offset < std::numeric_limits<std::int32_t>::min() ||
            offset > std::numeric_limits<std::int32_t>::max()) {
            return "offset of " + std::string(kArrayName[a]) + " does not fit in a signed 32-bit value";
        }
        offsets[a] = static_cast<std::int32_t>(offset);
    }

    // Zero-filled, so padding and the symbol entries' tails need no writes.
    ArchiveBytes bytes(root + kRootSize, 0);
    unsigned char* out = bytes.data();
    if (!blob.string_blob.empty()) {
        std::memcpy(out + starts[kStringBlob], blob.string_blob.data(), blob.string_blob.size());
    }
    unsigned char* p = out + starts[kNodes];
    for (const FlatNode& node : blob.nodes) {
        store_le32(p, node.kind);
        store_le32(p + 4, node.parent);
        store_le32(p + 8, node.first_child);
        store_le32(p + 12, node.next_sibling);
        p += kFlatNodeSize;
    }
    for (std::size_t a : {kKeySpans, kValueSpans}) {
        const std::vector<Span>& spans = a == kKeySpans ? blob.key_spans : blob.value_spans;
        p = out + starts[a];
        for (const Span& span : spans) {
            store_le32(p, span.start);
            store_le32(p + 4, span.len);
            p += kSpanSize;
        }
    }
    p = out + starts[kHashTable];
    for (const SymbolEntry& entry : blob.hash_table) {
        store_le64(p, entry.hash);
        store_le32(p + kSymbolNodeOffset, entry.node_index);
        p += kSymbolEntrySize;
    }

    unsigned char* record = out + root;
    store_le32(record + kVersionField, blob.version);
    for (std::size_t a = 0; a < kArrayCount; ++a) {
        store_le32(record + offset_field(a), static_cast<std::uint32_t>(offsets[a]));
        store_le32(record + count_field(a), static_cast<std::uint32_t>(counts[a]));
    }
    return bytes;
}

}  // namespace qiml::aot
