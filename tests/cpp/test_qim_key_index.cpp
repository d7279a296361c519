#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qim/key_index.h"
#include "support/short_bytes.h"
#include "support/seeded_hash.h"

using namespace qiml;

namespace {

TEST(KeyIndex, FindsEveryKeyOfTheMapAndNothingElse) {
    for (std::size_t count : {0u, 1u, 2u, 3u, 7u, 100u, 5000u}) {
        ValueMap map;
        for (std::size_t i = 0; i < count; ++i) {
            // Short, inline-sized and long keys; shared prefixes and suffixes.
            const std::string key = i % 3 == 0   ? "k" + std::to_string(i)
                                    : i % 3 == 1 ? "server.section." + std::to_string(i) + ".name.long"
                                                 : std::to_string(i) + "_key";
            map.emplace(Text(key), Text("v" + std::to_string(i)));
        }
        const KeyIndex index(map);
        for (const auto& entry : map) {
            const KeyIndex::Entry* found = index.find(entry.first.view());
            ASSERT_EQ(found, &entry) << entry.first.view();
        }
        for (const std::string absent : {"", "k", "absent", "server.section.1.name.lon", "1_keyx", "k99999"}) {
            EXPECT_EQ(index.find(absent), nullptr) << count << " " << absent;
        }
    }
}

TEST(KeyIndex, KeysWithEmbeddedNulAndEmptyKeyAreExact) {
    ValueMap map;
    map.emplace(Text(std::string_view("a\0b", 3)), Text("nul"));
    map.emplace(Text(""), Text("empty"));
    const KeyIndex index(map);
    ASSERT_NE(index.find(std::string_view("a\0b", 3)), nullptr);
    EXPECT_EQ(index.find(std::string_view("a\0b", 3))->second, "nul");
    EXPECT_EQ(index.find(std::string_view("a\0c", 3)), nullptr);
    EXPECT_EQ(index.find("a"), nullptr);
    ASSERT_NE(index.find(""), nullptr);
    EXPECT_EQ(index.find("")->second, "empty");
}

TEST(KeyIndex, StaysValidWhenTheMapMoves) {
    ValueMap map;
    for (int i = 0; i < 50; ++i) map.emplace(Text("key number " + std::to_string(i)), Text(std::to_string(i)));
    const KeyIndex index(map);
    const ValueMap moved = std::move(map);
    for (int i = 0; i < 50; ++i) {
        const auto* found = index.find("key number " + std::to_string(i));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, &*moved.find(std::string_view("key number " + std::to_string(i))));
    }
}

TEST(SameBytes, ComparesEveryLength) {
    const std::string base = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (std::size_t n = 0; n <= base.size(); ++n) {
        const std::string a = base.substr(0, n);
        EXPECT_TRUE(same_bytes(a, std::string(a))) << n;
        if (n < base.size()) {
            EXPECT_FALSE(same_bytes(a, base.substr(0, n + 1))) << n;
        }
        for (std::size_t at = 0; at < n; ++at) {
            std::string b = a;
            b[at] = static_cast<char>(b[at] ^ 0x20);
            EXPECT_FALSE(same_bytes(a, b)) << n << " differs at " << at;
        }
    }
}

}  // namespace
