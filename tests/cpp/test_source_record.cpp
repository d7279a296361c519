// The record of a cache's source: what a cook writes, a load reads back
// exactly, and anything else is not taken for a record.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "aot/source_record.h"
#include "support/file_descriptor.h"

using namespace qiml::aot;

namespace {

bool same(const SourceRecord& a, const SourceRecord& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && same_time(a.modified, b.modified) &&
           same_time(a.changed, b.changed) && a.digest == b.digest && a.confirmed == b.confirmed;
}

TEST(SourceRecord, EveryFieldComesBackAsWritten) {
    constexpr auto kMaxU64 = std::numeric_limits<std::uint64_t>::max();
    const std::vector<SourceRecord> records = {
        {2049, 1234567, 17, {1'650'000'000, 4'000'000}, {1'650'000'001, 999'999'999}, 0x0123456789abcdefULL, true},
        {0, 0, 0, {0, 0}, {0, 0}, 0, false},
        // Times before 1970 and the largest numbers a file system may give.
        {kMaxU64, kMaxU64, std::numeric_limits<std::int64_t>::max(), {-86'400, 1}, {-1, 0}, kMaxU64, true},
    };
    for (const SourceRecord& record : records) {
        const std::string text = record.encode();
        auto decoded = SourceRecord::decode(text);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_TRUE(same(*decoded, record)) << text;
    }
}

TEST(SourceRecord, AnythingElseIsNoRecord) {
    const SourceRecord record{1, 2, 3, {4, 5}, {6, 7}, 0xabc, true};
    const std::string good = record.encode();
    ASSERT_TRUE(SourceRecord::decode(good).has_value());
    const std::vector<std::string> texts = {
        "",
        "1",
        "2" + good.substr(1),                      // another layout
        good + " 1",                               // a field too many
        good.substr(0, good.size() - 2),           // a field too few
        good.substr(0, good.size() - 1) + "2",     // confirmed is 0 or 1
        "1 1 2 3 4 1000000000 6 7 abc 1",          // nanoseconds out of range
        "1 1 2 3 4 -1 6 7 abc 1",
        "1 1 2 3 4 5 6 7 xyz 1",                   // the digest is hexadecimal
        "1 -1 2 3 4 5 6 7 abc 1",                  // device and inode are unsigned
        "1 1 2 3 4 5 6 7 abc 1\n",
        "1  1 2 3 4 5 6 7 abc 1x",
    };
    for (const std::string& text : texts) EXPECT_FALSE(SourceRecord::decode(text).has_value()) << text;
}

TEST(OtherFilesNote, TellsOnlyForTheDigestItWasWrittenFor) {
    char name[] = "/tmp/qiml-note-XXXXXX";
    const qiml::FileDescriptor file(::mkstemp(name));
    ASSERT_GE(file.get(), 0);
    ::unlink(name);
    EXPECT_EQ(read_other_files_note(file.get(), 7), OtherFilesNote::Unknown);  // none written
    if (!write_other_files_note(file.get(), 7, false)) GTEST_SKIP() << "no extended attributes here";
    EXPECT_EQ(read_other_files_note(file.get(), 7), OtherFilesNote::None);
    EXPECT_EQ(read_other_files_note(file.get(), 8), OtherFilesNote::Unknown);
    ASSERT_TRUE(write_other_files_note(file.get(), 0xfedcba9876543210ULL, true));
    EXPECT_EQ(read_other_files_note(file.get(), 0xfedcba9876543210ULL), OtherFilesNote::Some);
    // Anything else in the attribute tells nothing.
    for (const std::string text : {"fedcba9876543210 2", "fedcba9876543210  1", "fedcba9876543210 1 ", "1"}) {
        ASSERT_EQ(::fsetxattr(file.get(), kOtherFilesAttribute, text.data(), text.size(), 0), 0);
        EXPECT_EQ(read_other_files_note(file.get(), 0xfedcba9876543210ULL), OtherFilesNote::Unknown) << text;
    }
}

}  // namespace
