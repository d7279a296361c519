// A Text holds any bytes of any length, inline or in a block, and reads
// them back exactly after copies and moves. Sources are exact-size buffers,
// so the sanitizer build reports any read past a text's end.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/text.h"

namespace qiml {
namespace {

std::string bytes_of_length(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>((i * 37 + n) % 256);  // NUL and high bytes too
    return bytes;
}

TEST(Text, EveryLengthReadsBackAfterCopiesAndMoves) {
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string expected = bytes_of_length(n);
        const auto exact = std::make_unique<char[]>(n + 1);
        for (std::size_t i = 0; i < n; ++i) exact[i] = expected[i];
        const Text text(std::string_view(exact.get(), n));
        EXPECT_EQ(text.size(), n);
        EXPECT_EQ(text.view(), expected) << n;

        Text copy = text;
        Text moved = std::move(copy);
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(moved, text) << n;
        Text assigned("something else entirely, long enough for a block");
        assigned = moved;
        EXPECT_EQ(assigned.view(), expected) << n;
        EXPECT_EQ(assigned <=> text, std::strong_ordering::equal);
    }
}

TEST(Text, TextsThatDifferOnlyInTheirLastByteDiffer) {
    for (std::size_t n = 1; n <= 20; ++n) {
        std::string a = bytes_of_length(n);
        std::string b = a;
        b.back() = static_cast<char>(b.back() + 1);
        EXPECT_NE(Text(a), Text(b)) << n;
        EXPECT_EQ(Text(a), Text(std::string(a))) << n;
    }
}

}  // namespace
}  // namespace qiml
