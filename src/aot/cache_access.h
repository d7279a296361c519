#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <span>

namespace qiml::aot {

// Who may read a cache. A cache holds what its source and every file that
// the source imports or derives from hold, so it lets read no one those files
// would not: a reader of the cache must be able to read each of them. Only
// its owner may write it (it is replaced by a rename, never written in place,
// but the owner keeps its record up to date).
struct CacheAccess {
    mode_t mode = S_IRUSR | S_IWUSR;
    // The group that the mode's group bit is meant for, where it must be the
    // source's; none when every reader may read every file anyway.
    std::optional<gid_t> group;
};

// The widest access that the source and every file that compiling it read
// (`others`) allow, within the permissions that `umask` leaves to new files,
// and always the owner's read and write.
CacheAccess cache_access_for(const struct stat& source, std::span<const struct stat> others, mode_t umask);

// Gives the cook's own file `fd` (whose metadata is `info`) that access: no
// ACL entries (which could give more than the mode), the group, and where the
// file cannot be given that group, no group bit. A file system that keeps no
// modes leaves the file as it shows it.
void give_access(int fd, const struct stat& info, const CacheAccess& access);

// The calling process's file mode creation mask; every bit but the owner's
// when it cannot be read, so that a cook never grants more than it meant to.
mode_t process_umask();

// Whether the regular file `cache` found at the cache path may serve a load of
// `source` by `loader`: it belongs to the loader, the source's owner or root
// (anyone else could have planted it, record and all), and it lets no one
// read or write it whom the source's own permissions would not (a cache made
// by an earlier version took the permissions the umask gave).
bool may_serve(const struct stat& cache, const struct stat& source, uid_t loader);

}  // namespace qiml::aot
