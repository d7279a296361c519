#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string_view>

#include "support/file_read_log.h"

namespace qiml::aot {

// `file`'s metadata with its permission bits narrowed to what others may in
// fact read, for `cache_access_for`:
// - where an ACL sets its access, to its owner's alone (named entries may
//   deny anyone what the bits seem to give);
// - to those who may pass every folder on its way that the cache's own
//   folder `cache_folder` (a resolved path) does not pass through: a folder
//   that others may not search keeps them from the file, while the folders
//   shared with the cache's path guard the cache just as well. `group` is
//   the source's group, whose members the group bits are meant for.
// A folder that cannot be examined, or whose access an ACL sets, lets no
// one but the owner through.
struct stat as_reached(const ReadFile& file, std::string_view cache_folder, gid_t group);

}  // namespace qiml::aot
