#include "aot/cache_access.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "support/file_descriptor.h"

namespace qiml::aot {
namespace {

constexpr mode_t kOwnerAccess = S_IRUSR | S_IWUSR;
constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kEveryReadBit = S_IRUSR | S_IRGRP | S_IROTH;

bool readable_by_all(const struct stat& file) { return (file.st_mode & kEveryReadBit) == kEveryReadBit; }

// Every member of `group` may read the file: it is the file's group, with
// read for the group and for the owner (who may be a member too).
bool readable_by_group(const struct stat& file, gid_t group) {
    return file.st_gid == group && (file.st_mode & (S_IRUSR | S_IRGRP)) == (S_IRUSR | S_IRGRP);
}

}  // namespace

CacheAccess cache_access_for(const struct stat& source, std::span<const struct stat> others, mode_t umask) {
    const gid_t group = source.st_gid;
    bool all = readable_by_all(source);
    bool members = all || readable_by_group(source, group);
    for (const struct stat& file : others) {
        const bool by_all = readable_by_all(file);
        all = all && by_all;
        members = members && (by_all || readable_by_group(file, group));
    }
    CacheAccess access;
    if (all) {
        access.mode |= S_IRGRP | S_IROTH;
    } else if (members) {
        access.mode |= S_IRGRP;
        access.group = group;
    }
    access.mode &= ~(umask & (S_IRWXG | S_IRWXO));
    if ((access.mode & S_IRGRP) == 0) access.group.reset();
    return access;
}

void give_access(int fd, const struct stat& info, const CacheAccess& access) {
    mode_t mode = access.mode;
    // A default ACL of the folder gives the new file entries of its own,
    // which its mode's group bits would then open as their mask: the file
    // keeps none, or stays its owner's alone.
    if (::fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP) {
        mode = kOwnerAccess;
    }
    if (access.group && info.st_gid != *access.group && ::fchown(fd, static_cast<uid_t>(-1), *access.group) != 0) {
        mode &= ~S_IRWXG;
    }
    if ((info.st_mode & kPermissionBits) != mode) ::fchmod(fd, mode);
}

mode_t process_umask() {
    constexpr mode_t kUnknown = S_IRWXG | S_IRWXO;
    const FileDescriptor status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (status.get() < 0) return kUnknown;
    char text[4096];
    ssize_t length;
    do {
        length = ::read(status.get(), text, sizeof text);
    } while (length < 0 && errno == EINTR);
    if (length <= 0) return kUnknown;
    const std::string_view all(text, static_cast<std::size_t>(length));
    constexpr std::string_view kField = "\nUmask:\t";
    const std::size_t at = all.find(kField);
    if (at == std::string_view::npos) return kUnknown;
    const char* digits = all.data() + at + kField.size();
    unsigned value = 0;
    const auto [end, failure] = std::from_chars(digits, all.data() + all.size(), value, 8);
    if (failure != std::errc() || end == digits || value > 0777) return kUnknown;
    return static_cast<mode_t>(value);
}

bool may_serve(const struct stat& cache, const struct stat& source, uid_t loader) {
    if (!S_ISREG(cache.st_mode)) return false;
    if (cache.st_uid != loader && cache.st_uid != source.st_uid && cache.st_uid != 0) return false;
    const mode_t bits = cache.st_mode & kPermissionBits;
    if ((bits & ~((source.st_mode & kPermissionBits) | kOwnerAccess)) != 0) return false;
    // Group bits for another group than the source's reach its members as
    // the source's bits for all others do.
    const mode_t group_bits = (bits & S_IRWXG) >> 3;
    return cache.st_gid == source.st_gid || (group_bits & ~(source.st_mode & S_IRWXO)) == 0;
}

}  // namespace qiml::aot
