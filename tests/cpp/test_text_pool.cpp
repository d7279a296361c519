// Texts carved from shared blocks behave like any other text: they read
// back their own bytes, outlive the pool and each other in any order, and
// copy, move, compare and hash by content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/seeded_hash.h"
#include "support/text_local_scope.h"
#include "support/text_pool.h"

namespace qiml {
namespace {

std::string long_text(std::size_t i, std::size_t length) {
    std::string text = "text " + std::to_string(i) + " ";
    while (text.size() < length) text += static_cast<char>('a' + (text.size() + i) % 26);
    return text;
}

TEST(TextPool, TextsReadBackTheirBytesAfterThePoolIsGone) {
    std::vector<std::string> expected;
    std::vector<Text> made;
    {
        TextPool pool;
        // Short (inline), pooled across several blocks, and too long to pool.
        for (std::size_t i = 0; i < 3000; ++i) {
            expected.push_back(long_text(i, i % 7 == 0 ? 5 : 16 + i % 90));
            made.push_back(pool.make(expected.back()));
        }
        expected.push_back(long_text(1, 9000));
        made.push_back(pool.make(expected.back()));
        expected.push_back("");
        made.push_back(pool.make(""));
        expected.push_back(long_text(2, 70000));
        made.push_back(pool.make(expected.back()));
    }
    ASSERT_EQ(made.size(), expected.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i].view(), expected[i]) << i;
        EXPECT_EQ(made[i].size(), expected[i].size()) << i;
    }
    // Dropped in an order unrelated to the blocks: every other one, then the rest.
    for (std::size_t i = 0; i < made.size(); i += 2) made[i] = Text();
    for (std::size_t i = 1; i < made.size(); i += 2) EXPECT_EQ(made[i].view(), expected[i]) << i;
}

TEST(TextPool, PooledTextsCopyMoveAndCompareByContent) {
    TextPool pool;
    const std::string bytes = "a pooled text of some length";
    Text pooled = pool.make(bytes);
    Text plain(bytes);
    EXPECT_EQ(pooled, plain);
    EXPECT_EQ(pooled <=> plain, std::strong_ordering::equal);

    TextSet set;
    set.insert(plain);
    EXPECT_EQ(set.count(pooled), 1u);

    Text copy = pooled;
    Text moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.view(), bytes);
    moved = pool.make("another pooled text, longer still");
    EXPECT_EQ(moved.view(), "another pooled text, longer still");
    pooled.swap(moved);
    EXPECT_EQ(moved.view(), bytes);
}

TEST(TextPool, BlocksMadeInALocalScopeSurviveItsEnd) {
    std::vector<Text> kept;
    {
        TextLocalScope scope;
        TextPool pool;
        for (std::size_t i = 0; i < 500; ++i) {
            Text text = pool.make(long_text(i, 40));
            if (i % 3 == 0) kept.push_back(text);
        }
    }
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].view(), long_text(3 * i, 40));
}

// A text past 24 bits of size keeps its size in its block.
TEST(Text, SizesBeyondTwentyFourBits) {
    const std::string big(std::size_t{1} << 24 | 5, 'x');
    const Text text(big);
    EXPECT_EQ(text.size(), big.size());
    EXPECT_EQ(text.view(), big);
    for (std::size_t size : {(std::size_t{1} << 24) - 2, (std::size_t{1} << 24) - 1, std::size_t{1} << 24}) {
        const Text near(std::string(size, 'y'));
        EXPECT_EQ(near.size(), size);
        EXPECT_EQ(Text(near).view().back(), 'y');
    }
}

}  // namespace
}  // namespace qiml
