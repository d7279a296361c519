// Maps and sets keep their entries in a pool of their own: entries erased
// and inserted again, maps copied, moved, swapped and dropped in any order
// keep every entry intact (the sanitizer build reports any block used after
// its pool is gone or handed out twice).
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/seeded_hash.h"

namespace qiml {
namespace {

std::string key_of(int i) { return "a key long enough for a block " + std::to_string(i); }

TextMap<Text> filled(int count) {
    TextMap<Text> map;
    for (int i = 0; i < count; ++i) map.emplace(Text(key_of(i)), Text(std::to_string(i)));
    return map;
}

void expect_holds(const TextMap<Text>& map, int count, int step = 1) {
    EXPECT_EQ(map.size(), static_cast<std::size_t>((count + step - 1) / step));
    for (int i = 0; i < count; i += step) {
        auto it = map.find(std::string_view(key_of(i)));
        ASSERT_NE(it, map.end()) << i;
        EXPECT_EQ(it->second.view(), std::to_string(i));
    }
}

TEST(NodePool, ErasedEntriesAreReusedWithoutHarm) {
    TextMap<Text> map = filled(5000);
    for (int i = 1; i < 5000; i += 2) map.erase(Text(key_of(i)));
    expect_holds(map, 5000, 2);
    for (int i = 1; i < 5000; i += 2) map.emplace(Text(key_of(i)), Text(std::to_string(i)));
    expect_holds(map, 5000);
}

TEST(NodePool, CopiesMovesAndSwapsOutliveTheirSources) {
    TextMap<Text> copy;
    TextMap<Text> moved;
    {
        TextMap<Text> source = filled(3000);
        copy = source;                        // its own pool
        TextMap<Text> constructed(source);    // its own pool too
        moved = std::move(source);            // takes the source's pool along
        expect_holds(constructed, 3000);
    }
    expect_holds(copy, 3000);
    expect_holds(moved, 3000);

    TextMap<Text> other = filled(10);
    std::swap(other, moved);
    expect_holds(other, 3000);
    expect_holds(moved, 10);
    moved = TextMap<Text>();
    EXPECT_TRUE(moved.empty());
    moved.emplace(Text(key_of(1)), Text("1"));
    EXPECT_EQ(moved.at(Text(key_of(1))).view(), "1");
}

TEST(NodePool, SetsToo) {
    TextSet set;
    for (int i = 0; i < 2000; ++i) set.insert(Text(key_of(i)));
    TextSet copy = set;
    set.clear();
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(copy.count(std::string_view(key_of(i))), 1u) << i;
}

}  // namespace
}  // namespace qiml
