#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "aot/archive_blob.h"
#include "aot/archive_reader.h"
#include "aot/check_archive.h"
#include "aot/compile_text.h"
#include "aot/symbol_hash.h"

using namespace qiml::aot;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A compiled document's bytes, patched in place to forge files that only
// another program could write.
struct Archive {
    explicit Archive(const std::string& text) {
        auto blob = compile_text(text);
        EXPECT_TRUE(blob.ok());
        bytes = *archive_blob(*blob);
        root = *check_archive(bytes);
    }
    std::size_t root_at() const { return bytes.size() - 44; }
    void put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::uint32_t get32(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{bytes[at + i]} << (8 * i);
        return v;
    }
    // Root fields of array a: offset at 4 + 8a, count at 8 + 8a.
    void set_offset(std::size_t array, std::int64_t start) {
        const std::size_t field = root_at() + 4 + 8 * array;
        put32(field, static_cast<std::uint32_t>(static_cast<std::int32_t>(start - static_cast<std::int64_t>(field))));
    }
    void set_count(std::size_t array, std::uint32_t count) { put32(root_at() + 8 + 8 * array, count); }
    std::size_t slot_at(std::size_t slot) const { return root.hash_table.start + 16 * slot; }
    std::size_t value_span_at(std::size_t node) const { return root.value_spans.start + 8 * node; }

    Bytes bytes;
    ArchivedCookedAotBlob root;
};

Pairs pairs_of(const ArchiveReader& reader) {
    Pairs pairs;
    for (auto [key, value] : reader.pairs()) pairs.emplace_back(key, value);
    return pairs;
}

// Reads through an exactly sized copy, so a stray read is caught by the
// sanitizer build.
struct Opened {
    explicit Opened(const Bytes& source) : bytes(source) {
        auto opened = ArchiveReader::open(bytes);
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
        if (opened.ok()) reader.emplace(*opened);
    }
    Bytes bytes;
    std::optional<ArchiveReader> reader;
};

TEST(CheckArchive, RejectsBrokenLayouts) {
    const Archive good("a = 1\nb = 2");
    struct Case {
        const char* what;
        Bytes bytes;
        const char* names;  // the part named in the detail text
        const char* rule;   // and the rule it breaks
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "root record", "fewer than 44"});
    cases.push_back({"43 bytes", Bytes(43, 0), "root record", "fewer than 44"});
    for (int extra = 1; extra <= 3; ++extra) {
        Bytes longer = good.bytes;
        longer.resize(longer.size() + extra, 0);
        cases.push_back({"length not a multiple of 4", longer, "root record", "not a multiple of 4"});
    }
    {
        Archive a = good;  // key_spans start inside nodes
        a.set_offset(2, static_cast<std::int64_t>(a.root.nodes.start) + 16);
        cases.push_back({"overlapping arrays", a.bytes, "key_spans", "before the end of the previous array"});
    }
    {
        Archive a = good;  // hash_table runs into the root record
        a.set_count(4, a.root.hash_table.count + 1);
        cases.push_back({"array into the root record", a.bytes, "hash_table", "past the root record"});
    }
    {
        Archive a = good;  // value_spans start in the root record itself
        a.set_offset(3, static_cast<std::int64_t>(a.root_at()) + 4);
        a.set_count(3, 0);
        cases.push_back({"array inside the root record", a.bytes, "value_spans", "past the root record"});
    }
    {
        Archive a = good;  // hash_table moved by 4 bytes, still in bounds
        a.set_offset(4, static_cast<std::int64_t>(a.root.hash_table.start) + 4);
        a.set_count(4, a.root.hash_table.count - 1);
        cases.push_back({"misaligned hash_table", a.bytes, "hash_table", "not a multiple of 8"});
    }
    {
        Archive a = good;  // string_blob before the start of the file
        a.set_offset(0, -8);
        cases.push_back({"negative start", a.bytes, "string_blob", "before the end of the previous array"});
    }
    {
        Archive a = good;  // nodes count so large that its size needs 36 bits
        a.set_count(1, 0xFFFFFFFFu);
        cases.push_back({"huge count", a.bytes, "nodes", "past the root record"});
    }
    for (const Case& c : cases) {
        auto result = check_archive(c.bytes);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_NE(result.error().find(c.names), std::string::npos) << c.what << ": " << result.error();
        EXPECT_NE(result.error().find(c.rule), std::string::npos) << c.what << ": " << result.error();
    }
}

TEST(CheckArchive, AcceptsAnyVersionAndLeavesItToTheLoader) {
    Archive a("a = 1");
    a.put32(a.root_at(), 2);
    auto result = check_archive(a.bytes);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->version, 2u);
    EXPECT_EQ(result->hash_table.count, 16u);
}

TEST(ArchiveReader, ReadsPairsAndValuesOfAGoodFile) {
    const Archive a("a = 1\nb = two\na = 3\nc = $a");
    Opened opened(a.bytes);
    const ArchiveReader& reader = *opened.reader;
    EXPECT_EQ(reader.get("a"), "1");
    EXPECT_EQ(reader.get("b"), "two");
    EXPECT_EQ(reader.get("c"), "$a");
    EXPECT_EQ(reader.get("d"), std::nullopt);
    EXPECT_EQ(reader.get(""), std::nullopt);
    EXPECT_EQ(pairs_of(reader), (Pairs{{"a", "1"}, {"b", "two"}, {"a", "3"}, {"c", "$a"}}));
    // Views point into the buffer.
    const auto value = *reader.get("b");
    EXPECT_GE(reinterpret_cast<const std::uint8_t*>(value.data()), opened.bytes.data());
    EXPECT_LT(reinterpret_cast<const std::uint8_t*>(value.data()), opened.bytes.data() + opened.bytes.size());
}

TEST(ArchiveReader, PassesOverForgedEntriesOfARepeatedKey) {
    // "a" is stored twice, with a table entry for each as files once were
    // written: node 1 ("1") at its home slot 7, node 2 ("2") at slot 8.
    Archive base("a = 1\na = 2");
    ASSERT_EQ(base.get32(base.slot_at(7) + 8), 1u);
    ASSERT_EQ(base.get32(base.slot_at(8) + 8), NONE_INDEX);
    const std::uint64_t hash = symbol_hash("a");
    base.put32(base.slot_at(8), static_cast<std::uint32_t>(hash));
    base.put32(base.slot_at(8) + 4, static_cast<std::uint32_t>(hash >> 32));
    base.put32(base.slot_at(8) + 8, 2);

    struct Case {
        const char* what;
        std::function<void(Archive&)> forge;
        std::optional<std::string> get_a;
        Pairs pairs;
    };
    const std::vector<Case> cases = {
        {"node index beyond the arrays", [](Archive& a) { a.put32(a.slot_at(7) + 8, 3); }, "2",
         {{"a", "1"}, {"a", "2"}}},
        {"node index far beyond", [](Archive& a) { a.put32(a.slot_at(7) + 8, 0xFFFFFFF0u); }, "2",
         {{"a", "1"}, {"a", "2"}}},
        {"value span past the pool", [](Archive& a) { a.put32(a.value_span_at(1) + 4, 100); }, "2",
         {{"a", "2"}}},
        {"value span start past the pool",
         [](Archive& a) { a.put32(a.value_span_at(1), 0xFFFFFFFFu); }, "2", {{"a", "2"}}},
        {"value not UTF-8", [](Archive& a) { a.bytes[a.root.string_blob.start + 1] = 0xFF; }, "2",
         {{"a", "2"}}},
        {"key not UTF-8 in the pool", [](Archive& a) { a.bytes[a.root.string_blob.start] = 0xC3; }, "2",
         {{"a", "2"}}},
        {"hash differs", [](Archive& a) { a.bytes[a.slot_at(7)] ^= 1; }, "2", {{"a", "1"}, {"a", "2"}}},
        {"both entries broken",
         [](Archive& a) {
             a.put32(a.slot_at(7) + 8, 7);
             a.put32(a.slot_at(8) + 8, 7);
         },
         std::nullopt, {{"a", "1"}, {"a", "2"}}},
        {"key spans shorter than nodes", [](Archive& a) { a.set_count(2, 2); }, "1", {{"a", "1"}}},
        {"value spans shorter than nodes", [](Archive& a) { a.set_count(3, 1); }, std::nullopt, {}},
        {"no nodes at all", [](Archive& a) { a.set_count(1, 0); }, std::nullopt, {}},
        {"table length not a power of two", [](Archive& a) { a.set_count(4, 15); }, std::nullopt,
         {{"a", "1"}, {"a", "2"}}},
        {"empty table", [](Archive& a) { a.set_count(4, 0); }, std::nullopt, {{"a", "1"}, {"a", "2"}}},
    };
    for (const Case& c : cases) {
        Archive forged = base;
        c.forge(forged);
        Opened opened(forged.bytes);
        ASSERT_TRUE(opened.reader) << c.what;
        EXPECT_EQ(opened.reader->get("a"), c.get_a) << c.what;
        EXPECT_EQ(pairs_of(*opened.reader), c.pairs) << c.what;
    }
}

TEST(ArchiveReader, AFullTableEndsTheProbeAfterEverySlot) {
    Archive a("a = 1");
    // Every empty slot now names the root node, whose key is the empty text.
    for (std::size_t slot = 0; slot < 16; ++slot) {
        if (slot != 7) a.put32(a.slot_at(slot) + 8, 0);
    }
    Opened opened(a.bytes);
    EXPECT_EQ(opened.reader->get("absent"), std::nullopt);
    EXPECT_EQ(opened.reader->get(""), std::nullopt);  // hash differs from the forged slots
    EXPECT_EQ(opened.reader->get("a"), "1");
}

TEST(ArchiveReader, SpanBoundsDoNotWrap) {
    const auto [start, end] = ArchiveReader::span_bounds(Span{0xFFFFFFFFu, 0xFFFFFFFFu});
    EXPECT_EQ(start, 0xFFFFFFFFull);
    EXPECT_EQ(end, 0x1FFFFFFFEull);
}

}  // namespace
