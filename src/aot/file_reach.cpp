#include "aot/file_reach.h"

#include <string>

namespace qiml::aot {
namespace {

constexpr mode_t kGroupAndOthers = S_IRWXG | S_IRWXO;

// Whether `folder` is `path` itself or lies above it.
bool on_the_way_to(std::string_view folder, std::string_view path) {
    if (folder == "/") return true;
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string_view parent_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// The read bits that may stay on a file behind `folder`, for all others and
// for the members of `group`. Each class must be let through by every bit a
// member of it may meet: the owner's (who may be a member), the group's, and
// for those outside the folder's group the others'.
mode_t reads_let_through(const struct stat& folder, gid_t group) {
    const bool owner = (folder.st_mode & S_IXUSR) != 0;
    const bool folder_group = (folder.st_mode & S_IXGRP) != 0;
    const bool others = (folder.st_mode & S_IXOTH) != 0;
    mode_t kept = S_IRUSR;
    const bool all = owner && folder_group && others;
    if (all) kept |= S_IROTH;
    if (all || (owner && folder_group && folder.st_gid == group)) kept |= S_IRGRP;
    return kept;
}

}  // namespace

struct stat as_reached(const ReadFile& file, std::string_view cache_folder, gid_t group) {
    struct stat reached = file.info;
    if (file.access_by_acl) {
        reached.st_mode &= ~kGroupAndOthers;
        return reached;
    }
    std::string folder;
    for (std::string_view way = parent_of(file.path); !on_the_way_to(way, cache_folder); way = parent_of(way)) {
        folder.assign(way);
        struct stat info;
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || access_set_by_acl(folder.c_str())) {
            reached.st_mode &= ~kGroupAndOthers;
            return reached;
        }
        reached.st_mode &= ~(S_IRGRP | S_IROTH) | reads_let_through(info, group);
    }
    return reached;
}

}  // namespace qiml::aot
