#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "aot/file_times.h"

namespace qiml::aot {

// Which file, with which content, a cache was made from. A cook records it in
// an extended attribute of the cache, beside the cache's bytes, which keep
// their format. Files written within one clock tick share one time to the
// nanosecond, so a time alone cannot tell two sources, or two versions of
// one, apart: the file's identity and a digest of its content can.
struct SourceRecord {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
    std::uint64_t digest = 0;
    // The content was seen to be the digest's once the file system's clock
    // had passed `changed`: any later change to the file moves its change
    // time, so while identity and times match, the content is the recorded one.
    bool confirmed = false;

    static SourceRecord of(const struct stat& source, std::uint64_t digest, bool confirmed);

    // The record names this very file with these times (the content is the
    // digest's when the record is also `confirmed`).
    bool same_file(const struct stat& source) const;
    // The size matches: then the content decides, whatever the times say.
    // A copy keeps the size, but its times may be any (an image or archive
    // whose builder fixed every time, one that keeps whole seconds).
    bool may_describe(const struct stat& source) const;

    std::string encode() const;
    static std::optional<SourceRecord> decode(std::string_view text);
};

// The attribute that holds a cache's record.
inline constexpr const char* kSourceRecordAttribute = "user.qiml.source";

// A fixed digest of a source's bytes, as read from the file.
std::uint64_t source_digest(std::string_view bytes);

// The record attached to the open cache `fd`.
struct RecordLookup {
    enum class State { Absent, Present, Unreadable } state = State::Absent;
    SourceRecord record;
};
// Absent when the cache has none or the file system keeps no extended
// attributes; Unreadable when the attribute holds something else.
RecordLookup read_source_record(int fd);

// Attaches `record` to the open file `fd`; false when the file system keeps
// no extended attributes, or refuses this one.
bool write_source_record(int fd, const SourceRecord& record);

// Whether the source a cache was compiled from reads other files too
// (@import, @derive), as its cook learned it. Kept in an attribute of its
// own beside the record, for the content of one digest, so that records as
// earlier versions write them still read: a load of a touched source then
// need not read the whole text again to learn it.
inline constexpr const char* kOtherFilesAttribute = "user.qiml.reads";

enum class OtherFilesNote { Unknown, None, Some };

// Unknown when the cache has no note, or one for another digest.
OtherFilesNote read_other_files_note(int fd, std::uint64_t digest);
bool write_other_files_note(int fd, std::uint64_t digest, bool reads_other_files);

}  // namespace qiml::aot
