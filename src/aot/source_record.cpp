#include "aot/source_record.h"

#include <sys/xattr.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "support/seeded_hash.h"

namespace qiml::aot {
namespace {

// The first word of every record; a record of another layout is not read.
constexpr std::string_view kLayout = "1";
// Any record fits: eleven fields of at most twenty digits and their blanks.
constexpr std::size_t kMaxRecordBytes = 256;
// Fixed for good: a record outlives the process that wrote it.
constexpr std::uint64_t kDigestKey = 0x51494d4c2d737263ULL;

// Reads one blank-separated number from the front of `text`.
template <class Number>
bool take(std::string_view& text, Number& out, int base = 10) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    if (failure != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return text.empty() || text.front() == ' ';
}

bool take_time(std::string_view& text, struct timespec& out) {
    std::int64_t seconds = 0, nanoseconds = 0;
    if (!take(text, seconds) || !take(text, nanoseconds)) return false;
    if (nanoseconds < 0 || nanoseconds >= 1'000'000'000) return false;
    out = {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)};
    return true;
}

}  // namespace

std::uint64_t source_digest(std::string_view bytes) { return keyed_hash(bytes, kDigestKey); }

SourceRecord SourceRecord::of(const struct stat& source, std::uint64_t digest, bool confirmed) {
    return SourceRecord{static_cast<std::uint64_t>(source.st_dev),
                        static_cast<std::uint64_t>(source.st_ino),
                        static_cast<std::int64_t>(source.st_size),
                        source.st_mtim,
                        source.st_ctim,
                        digest,
                        confirmed};
}

bool SourceRecord::same_file(const struct stat& source) const {
    return device == static_cast<std::uint64_t>(source.st_dev) && inode == static_cast<std::uint64_t>(source.st_ino) &&
           size == static_cast<std::int64_t>(source.st_size) && same_time(modified, source.st_mtim) &&
           same_time(changed, source.st_ctim);
}

bool SourceRecord::may_describe(const struct stat& source) const {
    return size == static_cast<std::int64_t>(source.st_size);
}

std::string SourceRecord::encode() const {
    char text[kMaxRecordBytes];
    const int length = std::snprintf(
        text, sizeof text, "%.*s %llu %llu %lld %lld %ld %lld %ld %016llx %d", static_cast<int>(kLayout.size()),
        kLayout.data(), static_cast<unsigned long long>(device), static_cast<unsigned long long>(inode),
        static_cast<long long>(size), static_cast<long long>(modified.tv_sec), modified.tv_nsec,
        static_cast<long long>(changed.tv_sec), changed.tv_nsec, static_cast<unsigned long long>(digest),
        confirmed ? 1 : 0);
    return std::string(text, static_cast<std::size_t>(length));
}

std::optional<SourceRecord> SourceRecord::decode(std::string_view text) {
    if (!text.starts_with(kLayout) || text.substr(kLayout.size(), 1) != " ") return std::nullopt;
    text.remove_prefix(kLayout.size());
    SourceRecord record;
    int confirmed = 0;
    if (!take(text, record.device) || !take(text, record.inode) || !take(text, record.size) ||
        !take_time(text, record.modified) || !take_time(text, record.changed) || !take(text, record.digest, 16) ||
        !take(text, confirmed) || !text.empty() || (confirmed != 0 && confirmed != 1)) {
        return std::nullopt;
    }
    record.confirmed = confirmed == 1;
    return record;
}

RecordLookup read_source_record(int fd) {
    char text[kMaxRecordBytes];
    ssize_t length;
    do {
        length = ::fgetxattr(fd, kSourceRecordAttribute, text, sizeof text);
    } while (length < 0 && errno == EINTR);
    if (length < 0) {
        if (errno == ENODATA || errno == ENOTSUP) return {};
        return {RecordLookup::State::Unreadable, {}};
    }
    auto record = SourceRecord::decode(std::string_view(text, static_cast<std::size_t>(length)));
    if (!record) return {RecordLookup::State::Unreadable, {}};
    return {RecordLookup::State::Present, *record};
}

namespace {

bool set_attribute(int fd, const char* name, std::string_view text) {
    int result;
    do {
        result = ::fsetxattr(fd, name, text.data(), text.size(), 0);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

bool write_source_record(int fd, const SourceRecord& record) {
    return set_attribute(fd, kSourceRecordAttribute, record.encode());
}

namespace {

// "<digest, 16 hex digits> <0 or 1>"
constexpr std::size_t kNoteBytes = 18;

}  // namespace

OtherFilesNote read_other_files_note(int fd, std::uint64_t digest) {
    char text[kNoteBytes + 1];
    ssize_t length;
    do {
        length = ::fgetxattr(fd, kOtherFilesAttribute, text, sizeof text);
    } while (length < 0 && errno == EINTR);
    if (length != static_cast<ssize_t>(kNoteBytes)) return OtherFilesNote::Unknown;
    std::string_view note(text, kNoteBytes);
    std::uint64_t noted = 0;
    int reads = 0;
    if (!take(note, noted, 16) || !take(note, reads) || !note.empty() || noted != digest) {
        return OtherFilesNote::Unknown;
    }
    if (reads == 0) return OtherFilesNote::None;
    return reads == 1 ? OtherFilesNote::Some : OtherFilesNote::Unknown;
}

bool write_other_files_note(int fd, std::uint64_t digest, bool reads_other_files) {
    char text[kNoteBytes + 1];
    std::snprintf(text, sizeof text, "%016llx %d", static_cast<unsigned long long>(digest),
                  reads_other_files ? 1 : 0);
    return set_attribute(fd, kOtherFilesAttribute, std::string_view(text, kNoteBytes));
}

}  // namespace qiml::aot
