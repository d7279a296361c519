#pragma once

#include <sys/stat.h>

#include <string_view>

#include "error/result.h"
#include "support/file_descriptor.h"

namespace qiml::aot {

// What a load finds at the cache path.
//
// A cache serves its source only while the source is still the file it was
// made from with that content. A cook records which file that was (device,
// inode, size, times and a digest of the bytes) beside the cache's bytes, so
// that two sources written within one clock tick, or a source replaced by a
// file of the same time, are told apart. A cache copied with its source (cp
// -a, tar, an image whose builder fixed every time) matches in size only; the
// source's content then decides. A cache without a record (made by an
// earlier version, or on a file system without extended attributes) is
// fresh while its modification time equals the source's, to the nanosecond.
// A source whose values come from other files too (@import, @derive) is
// compiled again once its modification time differs from the one its cache
// was compiled from: touching it says that one of those files changed.
//
// Only a regular file at the cache path that may serve this loader (see
// `may_serve`) is a cache, and so is one that a link there leads to where the
// source's owner or root made the link (a link farm that ships caches beside
// their sources). Anything else is never opened, and is Unusable: the load
// compiles the source and replaces it, or, where this user may not, compiles
// the source for itself and writes nothing.
struct CacheLook {
    enum class State {
        // Nothing at the cache path.
        Missing,
        // Something that this loader may not use: another user's file, one it
        // may not read, a link it may not follow, anything but a file.
        Unusable,
        // A cache that no longer serves the source.
        Stale,
        Fresh,
    } state = State::Missing;
    // The fresh cache, open for reading, so that what was judged is what is
    // mapped, whatever replaces the file at the path meanwhile.
    FileDescriptor file;
    struct stat info {};
};

// Examines the cache and then its source (not the source when no cache
// exists). A source that exists but is not a regular file is an error. A
// cache that vanishes while it is examined is missing.
Result<CacheLook> look_at_cache(std::string_view source, std::string_view cache);

// True when the cache is missing or does not serve the source as it is; the
// errors are those of `look_at_cache`.
Result<bool> cache_needs_rebuild(std::string_view source, std::string_view cache);

}  // namespace qiml::aot
