#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aot/line_compiler.h"
#include "aot/soa_builder.h"
#include "aot/symbol_hash.h"

using namespace qiml;
using namespace qiml::aot;

namespace {

// Pushes the pairs as a compiler does: the node, then its symbol.
SoaBuilder builder_with(const std::vector<std::pair<std::string, std::string>>& pairs) {
    SoaBuilder builder = SoaBuilder::with_capacity(pairs.size());
    FrontendErrors errors;
    for (const auto& [key, value] : pairs) push_compiled_assignment(builder, errors, key, value);
    EXPECT_TRUE(errors.empty());
    return builder;
}

std::vector<std::pair<std::string, std::string>> numbered_keys(std::size_t count) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < count; ++i) pairs.emplace_back("key" + std::to_string(i), "v");
    return pairs;
}

TEST(SoaBuilder, TableIsAPowerOfTwoAtLeastSixteenAndTwiceTheKeys) {
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {
        {0, 16}, {1, 16}, {8, 16}, {9, 32}, {16, 32}, {17, 64}, {100, 256},
    };
    for (const auto& [keys, slots] : cases) {
        const CookedAotBlob blob = builder_with(numbered_keys(keys)).finish();
        EXPECT_EQ(blob.hash_table.size(), slots) << keys << " keys";
        std::size_t taken = 0;
        for (const SymbolEntry& slot : blob.hash_table) taken += slot.empty() ? 0 : 1;
        EXPECT_EQ(taken, keys);
    }
}

TEST(SoaBuilder, NodesAreAFlatSiblingChainUnderTheRoot) {
    SoaBuilder builder = builder_with({{"a", "1"}, {"b", "22"}, {"c", "$a"}});
    EXPECT_EQ(builder.last_root_child, 3u);
    EXPECT_EQ(builder.queue_type_checks, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(builder.queue_ref_resolve, (std::vector<std::uint32_t>{3}));
    const CookedAotBlob blob = std::move(builder).finish();
    const std::vector<FlatNode> expected = {
        {0, NONE_INDEX, 1, NONE_INDEX},
        {1, 0, NONE_INDEX, 2},
        {1, 0, NONE_INDEX, 3},
        {1, 0, NONE_INDEX, NONE_INDEX},
    };
    EXPECT_EQ(blob.nodes, expected);
    EXPECT_EQ(blob.string_blob, "a1b22c$a");
    EXPECT_EQ(blob.key_spans, (std::vector<Span>{{0, 0}, {0, 1}, {2, 1}, {5, 1}}));
    EXPECT_EQ(blob.value_spans, (std::vector<Span>{{0, 0}, {1, 1}, {3, 2}, {6, 2}}));
}

TEST(SoaBuilder, CollidingKeysProbeForwardInPushOrderAndWrap) {
    // In a 16-slot table "k0", "k19" and "k54" all start at slot 15 (the
    // last), "k11" and "k45" at slot 3.
    for (const char* key : {"k0", "k19", "k54"}) ASSERT_EQ(symbol_hash(key) & 15, 15u) << key;
    for (const char* key : {"k11", "k45"}) ASSERT_EQ(symbol_hash(key) & 15, 3u) << key;

    const CookedAotBlob blob =
        builder_with({{"k0", "v"}, {"k11", "v"}, {"k19", "v"}, {"k45", "v"}, {"k54", "v"}}).finish();
    ASSERT_EQ(blob.hash_table.size(), 16u);
    const std::vector<std::pair<std::size_t, std::uint32_t>> expected_slots = {
        {15, 1}, {3, 2}, {0, 3}, {4, 4}, {1, 5},
    };
    for (const auto& [slot, node] : expected_slots) {
        EXPECT_EQ(blob.hash_table[slot].node_index, node) << "slot " << slot;
    }
    EXPECT_TRUE(blob.hash_table[2].empty());
    EXPECT_TRUE(blob.hash_table[5].empty());
}

TEST(SoaBuilder, RepeatedKeysAndValuesAreStoredEachTime) {
    SoaBuilder builder = builder_with({{"a", "same"}, {"b", "same"}, {"a", "2"}});
    EXPECT_EQ(builder.string_blob, "asamebsamea2");
    EXPECT_EQ(builder.find_symbol("a"), 1u);  // the first pushed
    const CookedAotBlob blob = std::move(builder).finish();
    // Only the first "a" is in the table: a lookup would stop there anyway.
    const std::size_t mask = blob.hash_table.size() - 1;
    std::vector<std::uint32_t> met;
    for (std::size_t i = symbol_hash("a") & mask; !blob.hash_table[i].empty(); i = (i + 1) & mask) {
        if (blob.hash_table[i].hash == symbol_hash("a")) met.push_back(blob.hash_table[i].node_index);
    }
    EXPECT_EQ(met, (std::vector<std::uint32_t>{1}));
}

TEST(SoaBuilder, SpanBytesRejectsRangesOutsideThePool) {
    SoaBuilder builder = builder_with({{"key", "value"}});
    EXPECT_EQ(*builder.span_bytes(3, 5), "value");
    EXPECT_EQ(*builder.span_bytes(8, 0), "");
    for (auto [start, len] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {9, 0}, {4, 5}, {0xFFFFFFFFu, 2}, {2, 0xFFFFFFFFu}}) {
        auto bytes = builder.span_bytes(start, len);
        ASSERT_FALSE(bytes.ok()) << start << "+" << len;
        const auto* invalid = bytes.error().get_if<InvalidValue>();
        ASSERT_NE(invalid, nullptr);
        EXPECT_EQ(invalid->details, "span points outside string blob");
        EXPECT_EQ(invalid->expected, "valid span range");
        EXPECT_EQ(bytes.error().diagnostics(), nullptr);
    }
}

TEST(SoaBuilder, FindSymbolSearchesEveryKeyWhateverThePushOrder) {
    SoaBuilder builder = builder_with(numbered_keys(2000));
    for (std::size_t i = 0; i < 2000; i += 97) {
        EXPECT_EQ(builder.find_symbol("key" + std::to_string(i)), i + 1);
    }
    EXPECT_EQ(builder.find_symbol("key2000"), std::nullopt);
    EXPECT_EQ(builder.find_symbol(""), std::nullopt);
    // A key pushed after an earlier search is found too.
    FrontendErrors errors;
    push_compiled_assignment(builder, errors, "late", "v");
    EXPECT_EQ(builder.find_symbol("late"), 2001u);
    // The symbol list itself stays in push order.
    EXPECT_EQ(builder.symbols.front().node_index, 1u);
    EXPECT_EQ(builder.symbols.back().node_index, 2001u);
}

TEST(SoaBuilder, FindSymbolComparesBytesWhenHashesCollide) {
    SoaBuilder builder = builder_with({{"x", "1"}, {"y", "2"}});
    // A forged symbol with the hash of "z" but the key of node 1 must not match "z".
    builder.symbols.push_back(SymbolEntry{symbol_hash("z"), 1});
    EXPECT_EQ(builder.find_symbol("z"), std::nullopt);
    // A symbol naming a node beyond the arrays is passed over.
    builder.symbols.push_back(SymbolEntry{symbol_hash("y"), 999});
    EXPECT_EQ(builder.find_symbol("y"), 2u);
}

TEST(SoaBuilder, FindSymbolStaysCorrectWhenForgedHashesHaveUnequalHalves) {
    // Forged entries whose halves differ make the index sort on all 64 bits;
    // every real key must still be found, and a forged hash never matches.
    SoaBuilder builder = builder_with(numbered_keys(500));
    for (std::uint64_t i = 0; i < 300; ++i) {
        builder.symbols.push_back(SymbolEntry{0x9E3779B97F4A7C15ULL * (i + 1), static_cast<std::uint32_t>(i % 500 + 1)});
    }
    for (std::size_t i = 0; i < 500; ++i) EXPECT_EQ(builder.find_symbol("key" + std::to_string(i)), i + 1) << i;
    EXPECT_EQ(builder.find_symbol("key500"), std::nullopt);
}

TEST(SoaBuilder, LowerBoundSymbolHashHalvesAnOrderedSequence) {
    const std::vector<SymbolEntry> sequence = {{1, 0}, {5, 0}, {5, 0}, {9, 0}, {0xFFFFFFFFFFFFFFFFULL, 0}};
    const std::vector<std::pair<std::uint64_t, std::size_t>> cases = {
        {0, 0}, {1, 0}, {2, 1}, {5, 1}, {6, 3}, {9, 3}, {10, 4}, {0xFFFFFFFFFFFFFFFFULL, 4},
    };
    for (const auto& [target, position] : cases) {
        EXPECT_EQ(SoaBuilder::lower_bound_symbol_hash(sequence, target), position) << target;
    }
    EXPECT_EQ(SoaBuilder::lower_bound_symbol_hash({}, 7), 0u);
    const std::vector<SymbolEntry> below = {{1, 0}, {2, 0}};
    EXPECT_EQ(SoaBuilder::lower_bound_symbol_hash(below, 3), 2u);
}

TEST(SoaBuilder, HugeCapacityHintsDoNotFail) {
    SoaBuilder builder = SoaBuilder::with_capacity(std::size_t{1} << 60);
    EXPECT_TRUE(builder.push_assignment("a", "1").ok());
}

}  // namespace
