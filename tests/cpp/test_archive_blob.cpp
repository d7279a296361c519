#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "aot/archive_blob.h"
#include "aot/compile_text.h"
#include "aot/soa_builder.h"

using namespace qiml::aot;

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(Bytes& bytes, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_empty_slots(Bytes& bytes, std::size_t table_start, std::size_t slots) {
    for (std::size_t s = 0; s < slots; ++s) put32(bytes, table_start + 16 * s + 8, 0xFFFFFFFFu);
}
void put_array(Bytes& bytes, std::size_t root, std::size_t array, std::int32_t offset, std::uint32_t count) {
    put32(bytes, root + 4 + 8 * array, static_cast<std::uint32_t>(offset));
    put32(bytes, root + 8 + 8 * array, count);
}

Bytes archived(std::string_view text) {
    auto blob = compile_text(text);
    EXPECT_TRUE(blob.ok());
    auto bytes = archive_blob(*blob);
    EXPECT_TRUE(bytes.ok());
    return *bytes;
}

// The one-line document "a = 1", laid out field by field.
Bytes one_assignment_file() {
    Bytes e(372, 0);
    e[0] = 0x61;
    e[1] = 0x31;
    // nodes at 4: root, then the assignment
    put32(e, 4, 0);
    put32(e, 8, 0xFFFFFFFFu);
    put32(e, 12, 1);
    put32(e, 16, 0xFFFFFFFFu);
    put32(e, 20, 1);
    put32(e, 24, 0);
    put32(e, 28, 0xFFFFFFFFu);
    put32(e, 32, 0xFFFFFFFFu);
    // key_spans at 36: {0,0} {0,1}; value_spans at 52: {0,0} {1,1}
    put32(e, 44, 0);
    put32(e, 48, 1);
    put32(e, 60, 1);
    put32(e, 64, 1);
    put_empty_slots(e, 72, 16);
    put64(e, 184, 0x0930af370930af37ULL);
    put32(e, 192, 1);
    put32(e, 328, 1);
    put_array(e, 328, 0, -332, 2);
    put_array(e, 328, 1, -336, 2);
    put_array(e, 328, 2, -312, 2);
    put_array(e, 328, 3, -304, 2);
    put_array(e, 328, 4, -292, 16);
    return e;
}

Bytes empty_document_file() {
    Bytes e(332, 0);
    put32(e, 0, 0);  // root node: kind 0, no parent, no child, no sibling
    put32(e, 4, 0xFFFFFFFFu);
    put32(e, 8, 0xFFFFFFFFu);
    put32(e, 12, 0xFFFFFFFFu);
    put_empty_slots(e, 32, 16);
    put32(e, 288, 1);
    put_array(e, 288, 0, -292, 0);
    put_array(e, 288, 1, -300, 1);
    put_array(e, 288, 2, -292, 1);
    put_array(e, 288, 3, -292, 1);
    put_array(e, 288, 4, -292, 16);
    return e;
}

TEST(ArchiveBlob, OneAssignmentIsTheWorkedExampleByteForByte) {
    const Bytes expected = one_assignment_file();
    EXPECT_EQ(archived("a = 1\n"), expected);
    // The offset -332 lies in the file as B4 FE FF FF.
    EXPECT_EQ((Bytes{expected.begin() + 332, expected.begin() + 336}), (Bytes{0xB4, 0xFE, 0xFF, 0xFF}));
}

TEST(ArchiveBlob, EmptyDocumentIs332Bytes) {
    const Bytes expected = empty_document_file();
    EXPECT_EQ(archived(""), expected);
    EXPECT_EQ(archived("\n# only a comment\n\n"), expected);
    auto direct = archive_blob(SoaBuilder::with_capacity(0).finish());
    ASSERT_TRUE(direct.ok());
    EXPECT_EQ(*direct, expected);
}

TEST(ArchiveBlob, PadsEachArrayToItsAlignment) {
    // Pool lengths 1..8 move every later array; check where nodes and the
    // table land and that the padding is zero.
    for (std::size_t key_length = 1; key_length <= 7; ++key_length) {
        SoaBuilder builder = SoaBuilder::with_capacity(1);
        const std::string key(key_length, 'k');
        ASSERT_TRUE(builder.push_assignment(key, "v").ok());
        const Bytes bytes = *archive_blob(std::move(builder).finish());
        const std::size_t pool = key_length + 1;
        const std::size_t nodes = (pool + 3) / 4 * 4;
        const std::size_t table = ((nodes + 32 + 16 + 16) + 7) / 8 * 8;
        const std::size_t root = table + 16 * 16;
        ASSERT_EQ(bytes.size(), root + 44) << "key length " << key_length;
        for (std::size_t i = pool; i < nodes; ++i) EXPECT_EQ(bytes[i], 0) << "pad byte " << i;
        for (std::size_t i = nodes + 64; i < table; ++i) EXPECT_EQ(bytes[i], 0) << "pad byte " << i;
        // The nodes offset, taken from its field at root + 12, leads to `nodes`.
        std::int32_t offset;
        std::memcpy(&offset, &bytes[root + 12], 4);
        EXPECT_EQ(static_cast<std::int64_t>(root + 12) + offset, static_cast<std::int64_t>(nodes));
    }
}

}  // namespace
