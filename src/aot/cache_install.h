#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

#include "error/qiml_error.h"
#include "error/result.h"
#include "support/file_descriptor.h"

namespace qiml::aot {

// Writes `bytes` to the temporary file, gives it the modification time
// `source_time` and renames it over the cache. Gives the written file, open
// for reading, so that the caller maps the very file it wrote, whatever
// another cook renames over the cache meanwhile.
//
// The cook writes only a regular file of this process's user with no other
// name, opened without following a symbolic link: anything else at the
// temporary path (a link, a second name of some file, another user's file, a
// FIFO, ...) is removed and the file created anew, or the cook fails.
//
// Several processes may cook the same source at once. Each one opens the
// temporary file without truncating it and takes an exclusive lock on it;
// once locked, it checks that the temporary path still names the file it
// holds (another cook may have renamed that file over the cache meanwhile,
// and writing to it then would rewrite a cache that readers have mapped), and
// otherwise opens the path again. Only then is the file truncated, written,
// stamped, flushed and renamed. A cook removes a foreign entry only under a
// lock of the folder, and a regular file only under that file's own lock, so
// no cook removes a file that another is writing. So no two cooks write one
// file, and no installed cache is ever written to. The only files touched
// stay the cache and its temporary file.
Result<FileDescriptor> install_cache_file(const std::string& temp, const std::string& cache,
                                          std::span<const std::uint8_t> bytes, const struct timespec& source_time);

}  // namespace qiml::aot
