// A key assigned on many lines of a cache source: the table holds one entry
// for it, its first assignment's, while every pair stays stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aot/archive_blob.h"
#include "aot/archive_reader.h"
#include "aot/cache_paths.h"
#include "aot/compile_text.h"
#include "aot/line_compiler.h"
#include "aot/qim_loader.h"
#include "aot/soa_builder.h"
#include "aot/symbol_hash.h"
#include "qim_test_files.h"

using namespace qiml;
using namespace qiml::aot;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

CookedAotBlob compiled(std::string_view text) {
    auto blob = compile_text(text);
    EXPECT_TRUE(blob.ok());
    return blob.ok() ? std::move(*blob) : CookedAotBlob::empty();
}

std::size_t taken_slots(const std::vector<SymbolEntry>& table) {
    return static_cast<std::size_t>(std::count_if(table.begin(), table.end(), [](const SymbolEntry& slot) {
        return !slot.empty();
    }));
}

// The longest run of taken slots, wrapping from the last slot to the first:
// the most slots any lookup can examine before it meets an empty one.
std::size_t longest_cluster(const std::vector<SymbolEntry>& table) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = 0; i < 2 * table.size(); ++i) {
        run = table[i % table.size()].empty() ? 0 : run + 1;
        longest = std::max(longest, std::min(run, table.size()));
    }
    return longest;
}

// The table as it was once written: an entry for every assignment, repeats
// included, each at the first free slot of its probe path, in node order.
std::vector<SymbolEntry> table_with_every_assignment(const CookedAotBlob& blob) {
    std::vector<SymbolEntry> table(blob.hash_table.size());
    const std::size_t mask = table.size() - 1;
    for (std::uint32_t node = 1; node < blob.key_spans.size(); ++node) {
        const Span key = blob.key_spans[node];
        const std::uint64_t hash = symbol_hash(std::string_view(blob.string_blob).substr(key.start, key.len));
        std::size_t i = hash & mask;
        while (!table[i].empty()) i = (i + 1) & mask;
        table[i] = SymbolEntry{hash, node};
    }
    return table;
}

// The answers of a cache's bytes: get() of each key asked, and every pair.
struct Answers {
    std::vector<std::optional<std::string>> values;
    Pairs pairs;
    friend bool operator==(const Answers&, const Answers&) = default;
};

template <class Reader>
Answers answers_of(const Reader& reader, const std::vector<std::string>& asked) {
    Answers answers;
    for (const std::string& key : asked) {
        const auto value = reader.get(key);
        answers.values.push_back(value ? std::optional<std::string>(*value) : std::nullopt);
    }
    for (auto [key, value] : reader.iter_pairs()) answers.pairs.emplace_back(key, value);
    return answers;
}

// Reads archived bytes in memory, with the MappedQim interface.
struct InMemoryCache {
    explicit InMemoryCache(const CookedAotBlob& blob)
        : bytes(*archive_blob(blob)), reader(*ArchiveReader::open(bytes)) {}
    std::optional<std::string_view> get(std::string_view key) const { return reader.get(key); }
    ArchiveReader::PairRange iter_pairs() const { return reader.pairs(); }

    const ArchiveBytes bytes;
    const ArchiveReader reader;
};

TEST(RepeatedKeys, AKeyTakesOneSlotForItsFirstAssignment) {
    const CookedAotBlob blob = compiled("a = 1\nb = 2\na = 3\na = 4\n");
    EXPECT_EQ(blob.hash_table.size(), 16u);
    EXPECT_EQ(taken_slots(blob.hash_table), 2u);
    // "a" sits at its home slot 7 and names node 1; nothing follows it.
    EXPECT_EQ(blob.hash_table[7], (SymbolEntry{symbol_hash("a"), 1}));
    EXPECT_TRUE(blob.hash_table[8].empty());

    const InMemoryCache cache(blob);
    EXPECT_EQ(answers_of(cache, {"a", "b", "c"}),
              (Answers{{"1", "2", std::nullopt}, {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"a", "4"}}}));
}

TEST(RepeatedKeys, TheTableLengthStillCountsEveryAssignment) {
    // Nine assignments make 32 slots, however few keys they name.
    std::string text;
    for (int i = 0; i < 9; ++i) text += "k = " + std::to_string(i) + "\n";
    const CookedAotBlob blob = compiled(text);
    EXPECT_EQ(blob.hash_table.size(), 32u);
    EXPECT_EQ(taken_slots(blob.hash_table), 1u);
    EXPECT_EQ(InMemoryCache(blob).get("k"), "0");
}

TEST(RepeatedKeys, ProbeClustersStayShortWhateverTheRepeats) {
    struct Case {
        std::size_t keys;     // distinct keys
        std::size_t repeats;  // assignments of each
        std::size_t lone;     // further keys assigned once, between the repeats
    };
    const std::vector<Case> cases = {{1, 20000, 0}, {1, 20000, 1000}, {1000, 20, 0}, {50, 400, 500}};
    for (const Case& c : cases) {
        std::string text;
        std::vector<std::string> asked;
        for (std::size_t r = 0; r < c.repeats; ++r) {
            for (std::size_t k = 0; k < c.keys; ++k) {
                text += "key" + std::to_string(k) + " = " + std::to_string(r) + "\n";
            }
            if (r < c.lone) text += "lone" + std::to_string(r) + " = x\n";
        }
        for (std::size_t k = 0; k < c.keys; ++k) asked.push_back("key" + std::to_string(k));
        for (std::size_t r = 0; r < std::min(c.lone, c.repeats); ++r) asked.push_back("lone" + std::to_string(r));
        const CookedAotBlob blob = compiled(text);
        const std::string what = std::to_string(c.keys) + " keys x " + std::to_string(c.repeats);
        EXPECT_EQ(taken_slots(blob.hash_table), asked.size()) << what;
        // At most half full of distinct keys: runs stay a few slots long.
        EXPECT_LE(longest_cluster(blob.hash_table), 24u) << what;

        const InMemoryCache cache(blob);
        for (std::size_t k = 0; k < c.keys; ++k) EXPECT_EQ(cache.get(asked[k]), "0") << what;
        for (std::size_t k = c.keys; k < asked.size(); ++k) EXPECT_EQ(cache.get(asked[k]), "x") << what;
        for (int i = 0; i < 100; ++i) EXPECT_EQ(cache.get("absent" + std::to_string(i)), std::nullopt) << what;
    }
}

TEST(RepeatedKeys, FindSymbolGivesTheFirstAssignmentAmongRepeatsAndSharedHashes) {
    // "k" on every third line; of the other keys "c" + i, those with
    // i % 3 == 1 have entries forged to carry the hash of "k", so that its
    // run of entries mixes its repeats with other keys'.
    SoaBuilder builder = SoaBuilder::with_capacity(0);
    FrontendErrors errors;
    for (int i = 0; i < 3000; ++i) {
        push_compiled_assignment(builder, errors, i % 3 == 0 ? "k" : "c" + std::to_string(i), "v");
    }
    ASSERT_TRUE(errors.empty());
    for (std::size_t i = 1; i < builder.symbols.size(); i += 3) builder.symbols[i].hash = symbol_hash("k");

    EXPECT_EQ(builder.find_symbol("k"), 1u);
    for (int i = 2; i < 3000; i += 3) EXPECT_EQ(builder.find_symbol("c" + std::to_string(i)), i + 1u) << i;
    // A forged entry is found under the hash it carries only.
    for (int i = 1; i < 3000; i += 300) EXPECT_EQ(builder.find_symbol("c" + std::to_string(i)), std::nullopt) << i;
    EXPECT_EQ(builder.find_symbol("c3000"), std::nullopt);
}

class RepeatedKeyCaches : public QimFiles {};

TEST_F(RepeatedKeyCaches, AnOldTableWithAnEntryPerAssignmentReadsTheSame) {
    const std::string source = path("cfg.qiml");
    const std::string text = "a = 1\nb = 2\na = 3\nc = $a\nb = 5\na = 6\nd = 7\n";
    write(source, text);
    set_mtime(source, 1'000'000'000);
    const std::vector<std::string> asked = {"a", "b", "c", "d", "e", ""};

    auto fresh = QimLoader::load_fast(source);
    ASSERT_TRUE(fresh.ok());
    const Answers now = answers_of(*fresh, asked);
    EXPECT_EQ(now, (Answers{{"1", "2", "$a", "7", std::nullopt, std::nullopt},
                            {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", "$a"}, {"b", "5"}, {"a", "6"}, {"d", "7"}}}));

    // The same document with every assignment in the table, as a fresh cache.
    CookedAotBlob old = compiled(text);
    old.hash_table = table_with_every_assignment(old);
    ASSERT_EQ(taken_slots(old.hash_table), 7u);
    const std::string cache = cache_path(source);
    const ArchiveBytes bytes = *archive_blob(old);
    write(cache, std::string(bytes.begin(), bytes.end()));
    set_mtime(cache, 1'000'000'001);

    auto loaded = QimLoader::load_fast(source);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(answers_of(*loaded, asked), now);
    EXPECT_EQ(answers_of(InMemoryCache(old), asked), now);
}

}  // namespace
