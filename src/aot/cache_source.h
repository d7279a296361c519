#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/qiml_error.h"
#include "error/result.h"
#include "support/file_descriptor.h"

namespace qiml::aot {

// The failure to take a source's text: "failed to read source asset '{}': {}".
QimlError source_read_error(std::string_view source, std::string_view reason);

// A cache is made only for a regular file (a link to one counts): for a device
// or a pipe it would be meaningless, and it would land in a folder, such as
// /dev, that is not the user's. `info` is the source's metadata, links followed.
// A folder is refused with the system's own reason, "Is a directory".
Status require_regular_source(std::string_view source, const struct stat& info);

// The source as a cook reads it: the open file, its metadata taken from that
// descriptor before the first byte was read (so that what the cache records
// and what it was compiled from belong to one file), its text, and the digest
// of its bytes as read.
struct SourceSnapshot {
    FileDescriptor file;
    struct stat info {};
    std::string text;
    std::uint64_t digest = 0;
};

// Whether two readings of metadata show one file, unchanged between them:
// device, inode, size and both times.
bool same_metadata(const struct stat& a, const struct stat& b);

// Reads the source at `source`, a regular file, whole.
Result<SourceSnapshot> read_source(std::string_view source);

// Whether the open file `fd` holds, read again from its start, bytes of
// `digest`, and still has the metadata `info` once read: then no change
// slipped in while it was read.
bool file_holds(int fd, const struct stat& info, std::uint64_t digest);

// The bytes of the file that `source` names when, as for `file_holds`, they
// are of `digest` and it is still the file `info` describes (a file put
// there since is not); nothing otherwise.
std::optional<std::string> source_content_if_holds(std::string_view source, const struct stat& info,
                                                   std::uint64_t digest);

}  // namespace qiml::aot
