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
// The cook writes only a file it has just created itself (O_EXCL, never
// through a symbolic link): whatever stands at the temporary path (a file
// left by an earlier cook, a link, a second name of some file, another
// user's file, a FIFO, ...) is removed first, and the file created anew, or
// the cook fails.
//
// Several processes may cook the same source at once. Each one creates the
// temporary file and takes an exclusive lock on it; once locked, it checks
// that the temporary path still names the file it holds, and otherwise starts
// again. Only then is the file written, stamped, flushed and renamed over the
// cache, all under the lock. A cook removes what stands at the path only
// under a lock of the folder, and a regular file only under that file's own
// lock once the path is seen to name it still, so a cook in progress is
// waited for and its file never removed. So no two cooks write one file, no
// installed cache is ever written to, and no file that was there before is
// written at all. The only files touched stay the cache and its temporary
// file.
Result<FileDescriptor> install_cache_file(const std::string& temp, const std::string& cache,
                                          std::span<const std::uint8_t> bytes, const struct timespec& source_time);

}  // namespace qiml::aot
