#include "aot/check_archive.h"

#include <array>

#include "aot/archive_layout.h"
#include "aot/little_endian.h"

namespace qiml::aot {

using namespace layout;

Result<ArchivedCookedAotBlob, std::string> check_archive(std::span<const std::uint8_t> bytes) {
    const std::size_t length = bytes.size();
    if (length < kRootSize) {
        return "root record: the archive holds " + std::to_string(length) + " bytes, fewer than " +
               std::to_string(kRootSize);
    }
    const std::size_t root = length - kRootSize;
    if (root % kRootAlign != 0) {
        return "root record: position " + std::to_string(root) + " is not a multiple of " +
               std::to_string(kRootAlign);
    }
    const std::uint8_t* record = bytes.data() + root;

    std::array<ArchivedArray, kArrayCount> arrays{};
    std::uint64_t cursor = 0;
    for (std::size_t a = 0; a < kArrayCount; ++a) {
        const std::string name(kArrayName[a]);
        const std::int64_t field = static_cast<std::int64_t>(root + offset_field(a));
        const std::int64_t start = field + load_le_i32(record + offset_field(a));
        const std::uint32_t count = load_le32(record + count_field(a));
        // At most 2^32 * 16: no overflow in 64 bits.
        const std::uint64_t size = std::uint64_t{count} * kElementSize[a];
        if (start < 0 || static_cast<std::uint64_t>(start) < cursor) {
            return name + ": starts at " + std::to_string(start) + ", before the end of the previous array (" +
                   std::to_string(cursor) + ")";
        }
        const auto begin = static_cast<std::uint64_t>(start);
        if (begin + size > root) {
            return name + ": ends at " + std::to_string(begin + size) + ", past the root record at " +
                   std::to_string(root);
        }
        if (begin % kElementAlign[a] != 0) {
            return name + ": starts at " + std::to_string(begin) + ", not a multiple of " +
                   std::to_string(kElementAlign[a]);
        }
        arrays[a] = ArchivedArray{static_cast<std::size_t>(begin), count};
        cursor = begin + size;
    }

    ArchivedCookedAotBlob archived;
    archived.version = load_le32(record + kVersionField);
    archived.string_blob = arrays[kStringBlob];
    archived.nodes = arrays[kNodes];
    archived.key_spans = arrays[kKeySpans];
    archived.value_spans = arrays[kValueSpans];
    archived.hash_table = arrays[kHashTable];
    return archived;
}

}  // namespace qiml::aot
