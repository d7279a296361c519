#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace qiml {

// The operating system's description of an error number followed by
// " (os error N)", the form in which system failures appear in messages.
std::string os_error_text(int error_number);

// Why a file could not be read: the system error text, or
// "stream did not contain valid UTF-8".
struct FileReadError {
    std::string message;
};

// Reads the whole file at `path` (relative to the working directory) as UTF-8,
// without the byte-order mark that may open it. The open never waits. A pipe
// is read until its writers close it; a FIFO that no writer has opened yet
// waits for one first, as `cat` does. A read that waits on a stream fails with
// EINTR's text when the installed wait check says stop (see wait_stop.h);
// without one it goes on. A file that is not a regular one (a device, a pipe)
// may give at most 64 MiB; past that the read fails as "File too large",
// having read one byte more and held no more than that.
Result<std::string, FileReadError> read_file_utf8(std::string_view path);

// The bytes of the open file `fd` from its offset to its end, read as
// `read_file_utf8` reads them: a regular file with blocking reads, any other
// without (the descriptor's flag is switched), waiting with poll.
Result<std::string, FileReadError> read_to_end(int fd);

// A file's bytes as its text: valid UTF-8, without the byte-order mark that
// may open it.
Result<std::string, FileReadError> utf8_file_text(std::string bytes);

// The text to report for a path that the system cannot take (an embedded NUL),
// or empty when the path can be passed on.
std::string_view unusable_path_reason(std::string_view path);

}  // namespace qiml
