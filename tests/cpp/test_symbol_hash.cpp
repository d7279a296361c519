#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "aot/symbol_hash.h"

using qiml::aot::symbol_hash;

namespace {

TEST(SymbolHash, MatchesTheFormatsTestVectors) {
    const std::vector<std::pair<std::string, std::uint64_t>> vectors = {
        {"a", 0x0930af370930af37ULL},
        {"abcd", 0x0493591a0493591aULL},
        {"abcdefghijklmnopq", 0xe8679839e8679839ULL},
        {std::string(40, 'x'), 0x3ceeca8d3ceeca8dULL},
    };
    for (const auto& [key, expected] : vectors) {
        EXPECT_EQ(symbol_hash(key), expected) << "key: " << key;
    }
}

TEST(SymbolHash, BorderLengthsOfTheCompressionPaths) {
    // Prefixes of one alphabet at the borders of the four paths (empty, 1-3,
    // 4-7, 8-16, 17 and more), and two rounds of the long loop.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::vector<std::pair<std::size_t, std::uint64_t>> vectors = {
        {0, 0x8281fff98281fff9ULL},  {3, 0x81ae9cd881ae9cd8ULL},  {4, 0x0493591a0493591aULL},
        {7, 0x3e92a9673e92a967ULL},  {8, 0xf8ee9716f8ee9716ULL},  {16, 0x597066f8597066f8ULL},
        {17, 0xe8679839e8679839ULL}, {33, 0xb45d5f7fb45d5f7fULL},
    };
    for (const auto& [length, expected] : vectors) {
        EXPECT_EQ(symbol_hash(alphabet.substr(0, length)), expected) << "length " << length;
    }
}

TEST(SymbolHash, HalvesAreEqualOnEveryCompressionPath) {
    // 0, the short paths at their borders (3/4, 7/8, 16/17), one and several
    // 16-byte rounds, and bytes above 0x7F.
    for (std::size_t n : {0, 1, 2, 3, 4, 7, 8, 15, 16, 17, 31, 32, 33, 48, 100}) {
        std::string key;
        for (std::size_t i = 0; i < n; ++i) key.push_back(static_cast<char>(0x41 + i * 37 % 200));
        const std::uint64_t h = symbol_hash(key);
        EXPECT_EQ(h >> 32, h & 0xFFFFFFFFu) << "length " << n;
    }
}

TEST(SymbolHash, BorderLengthsTakeEveryByteThatTheirPathReads) {
    // At each border, changing the first or the last byte must change the
    // hash: a path that missed a byte would give the same value.
    for (std::size_t n : {1, 2, 3, 4, 7, 8, 16, 17, 33}) {
        const std::string base(n, 'k');
        std::string first = base, last = base;
        first.front() = 'z';
        last.back() = 'z';
        EXPECT_NE(symbol_hash(base), symbol_hash(first)) << "length " << n;
        EXPECT_NE(symbol_hash(base), symbol_hash(last)) << "length " << n;
    }
    // 3 bytes take b[0], b[1] and b[2]; the middle one too.
    EXPECT_NE(symbol_hash("aba"), symbol_hash("aaa"));
}

TEST(SymbolHash, LengthIsPartOfTheHash) {
    // Same bytes read by the overlapping loads, different lengths.
    EXPECT_NE(symbol_hash(std::string(8, 'x')), symbol_hash(std::string(9, 'x')));
    EXPECT_NE(symbol_hash(std::string(16, 'x')), symbol_hash(std::string(17, 'x')));
    EXPECT_NE(symbol_hash(""), symbol_hash(std::string(1, '\0')));
}

TEST(SymbolHash, ShortPathsHashOnlyTheKeysBytes) {
    // A key cut out of a longer buffer hashes like the same bytes alone.
    const std::string buffer = "prefix-abcd-suffix";
    EXPECT_EQ(symbol_hash(std::string_view(buffer).substr(7, 4)), 0x0493591a0493591aULL);
    const std::string long_buffer = "##abcdefghijklmnopq##";
    EXPECT_EQ(symbol_hash(std::string_view(long_buffer).substr(2, 17)), 0xe8679839e8679839ULL);
}

}  // namespace
