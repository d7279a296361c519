#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/value_map.h"

namespace qiml {
namespace {

std::string key_of(std::size_t i) { return i % 2 == 0 ? "k" + std::to_string(i) : "a.longer.key.of.entry." + std::to_string(i); }

// Every key of `expected` maps to its value in `map`, and iteration yields
// exactly those pairs, each once.
void expect_same(const ValueMap& map, const std::unordered_map<std::string, std::string>& expected) {
    ASSERT_EQ(map.size(), expected.size());
    std::unordered_map<std::string, int> visits;
    for (const auto& [key, value] : map) {
        ++visits[key.str()];
        auto want = expected.find(key.str());
        ASSERT_NE(want, expected.end()) << key.view();
        EXPECT_EQ(value.view(), want->second);
    }
    EXPECT_EQ(visits.size(), expected.size());
    for (const auto& [key, count] : visits) EXPECT_EQ(count, 1) << key;
    for (const auto& [key, value] : expected) {
        auto it = map.find(key);
        ASSERT_NE(it, map.end()) << key;
        EXPECT_EQ(it->first.view(), key);
        EXPECT_EQ(map.at(key).view(), value);
    }
}

TEST(ValueMap, InsertsOverwritesAndFindsEveryKindOfKey) {
    const std::string long_key(200, 'x');
    const std::vector<std::string> keys = {
        "", "a", std::string("a\0b", 3), std::string(15, 'i'), std::string(16, 'h'), long_key, long_key + "y",
    };
    ValueMap map;
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find(""), map.end());
    EXPECT_THROW((void)map.at("a"), std::out_of_range);

    std::unordered_map<std::string, std::string> expected;
    for (const std::string& key : keys) {
        auto [it, added] = map.insert_or_assign(Text(key), Text("first " + key));
        EXPECT_TRUE(added) << key;
        EXPECT_EQ(it->first.view(), key);
        expected[key] = "first " + key;
    }
    expect_same(map, expected);

    for (const std::string& key : keys) {
        // try_emplace and emplace keep the value; insert_or_assign replaces it.
        EXPECT_FALSE(map.try_emplace(std::string_view(key), Text("ignored")).second) << key;
        EXPECT_FALSE(map.emplace(Text(key), Text("ignored")).second) << key;
        auto [it, added] = map.insert_or_assign(std::string_view(key), "second");
        EXPECT_FALSE(added) << key;
        EXPECT_EQ(it->second.view(), "second");
        expected[key] = "second";
    }
    expect_same(map, expected);

    for (const std::string& absent : {std::string("b"), std::string("a\0c", 3), long_key + "z", std::string(14, 'i')}) {
        EXPECT_FALSE(map.contains(absent)) << absent;
        EXPECT_EQ(map.count(absent), 0u);
        EXPECT_THROW((void)map.at(absent), std::out_of_range);
    }
    EXPECT_EQ(map.count(long_key), 1u);

    // Values are writable through iteration and through find.
    for (auto& [key, value] : map) value = Text(key.str() + "!");
    map.find("a")->second = Text("changed");
    for (auto& [key, value] : expected) value = key + "!";
    expected["a"] = "changed";
    expect_same(map, expected);
}

TEST(ValueMap, GrowsThroughManyRehashesWithEveryEntryFound) {
    ValueMap map;
    std::unordered_map<std::string, std::string> expected;
    // Everything is checked right after the table grows, at three quarters
    // of each power of two, and on either side of it.
    auto check_near_growth = [&] {
        const std::size_t size = map.size();
        for (std::size_t grown = 12; grown < size + 2; grown *= 2) {
            if (size + 1 >= grown && size <= grown + 1) expect_same(map, expected);
        }
    };
    constexpr std::size_t kCount = 50000;
    for (std::size_t i = 0; i < kCount; ++i) {
        map.insert_or_assign(Text(key_of(i)), Text(std::to_string(i)));
        expected[key_of(i)] = std::to_string(i);
        check_near_growth();
        // A value taken from the map itself, also at every size that grows it.
        if (i < 3000 || i % 1000 == 999) {
            const std::string copy_key = "copy of " + std::to_string(i);
            map.insert_or_assign(Text(copy_key), map.at(key_of(i / 2)));
            expected[copy_key] = std::to_string(i / 2);
            check_near_growth();
        }
    }
    expect_same(map, expected);
    for (std::size_t i = kCount; i < kCount + 1000; ++i) EXPECT_FALSE(map.contains(key_of(i))) << i;
}

TEST(ValueMap, ReserveKeepsEntriesInPlaceWhileFilling) {
    for (std::size_t count : {1u, 12u, 13u, 1000u, 20000u}) {
        ValueMap map;
        map.reserve(count);
        map.emplace(Text(key_of(0)), Text("0"));
        const auto* first = &*map.begin();
        for (std::size_t i = 1; i < count; ++i) map.emplace(Text(key_of(i)), Text(std::to_string(i)));
        EXPECT_EQ(&*map.begin(), first) << count;
        EXPECT_EQ(map.size(), count);
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(map.at(key_of(i)).view(), std::to_string(i)) << count;
        // Reserving less than is held changes nothing.
        map.reserve(count / 2);
        EXPECT_EQ(&*map.begin(), first);
    }
}

TEST(ValueMap, KeysWithEqualStoredHashBitsStayApart) {
    // Enough keys that some pairs agree in all 32 hash bits a slot keeps
    // (about 19 expected), so the key bytes have to decide.
    ValueMap map;
    constexpr std::size_t kCount = 400000;
    map.reserve(kCount);
    std::vector<std::pair<std::uint32_t, std::size_t>> hashes;
    hashes.reserve(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        map.emplace(Text(key_of(i)), Text(std::to_string(i)));
        hashes.emplace_back(map.hash_of(key_of(i)), i);
    }
    std::sort(hashes.begin(), hashes.end());
    std::size_t colliding = 0;
    for (std::size_t i = 1; i < hashes.size(); ++i) {
        if (hashes[i].first != hashes[i - 1].first) continue;
        ++colliding;
        for (std::size_t which : {hashes[i].second, hashes[i - 1].second}) {
            auto it = map.find(key_of(which));
            ASSERT_NE(it, map.end()) << which;
            EXPECT_EQ(it->second.view(), std::to_string(which));
        }
    }
    EXPECT_GT(colliding, 0u);
    EXPECT_EQ(map.size(), kCount);
}

TEST(ValueMap, CopiesMovesAndClearsAreIndependent) {
    ValueMap source;
    std::unordered_map<std::string, std::string> expected;
    for (std::size_t i = 0; i < 300; ++i) {
        source.emplace(Text(key_of(i)), Text(key_of(i + 1)));
        expected[key_of(i)] = key_of(i + 1);
    }
    ValueMap copy = source;
    copy.insert_or_assign(Text(key_of(0)), Text("only in the copy"));
    copy.emplace(Text("new"), Text("only in the copy"));
    expect_same(source, expected);

    ValueMap moved = std::move(source);
    expect_same(moved, expected);
    EXPECT_TRUE(source.empty());
    EXPECT_FALSE(source.contains(key_of(1)));
    source.emplace(Text("again"), Text("usable"));
    EXPECT_EQ(source.at("again").view(), "usable");

    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.begin(), moved.end());
    EXPECT_FALSE(moved.contains(key_of(1)));
    moved.emplace(Text(key_of(1)), Text("back"));
    expect_same(moved, {{key_of(1), "back"}});
    EXPECT_EQ(copy.size(), 301u);
    EXPECT_EQ(copy.at(key_of(0)).view(), "only in the copy");

    // Every new map draws its own hashing key.
    EXPECT_NE(ValueMap().hash_function().key, ValueMap().hash_function().key);
}

}  // namespace
}  // namespace qiml
