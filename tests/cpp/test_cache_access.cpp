// Who may read a cache, and which file found at the cache path may serve a
// load: no one gains through the cache what the files it was made from
// would not give them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "aot/cache_access.h"

using namespace qiml::aot;

namespace {

constexpr gid_t kStaff = 50;
constexpr gid_t kOther = 60;
constexpr uid_t kOwner = 1000;
constexpr uid_t kLoader = 1001;
constexpr uid_t kStranger = 1002;

struct stat file_of(mode_t mode, gid_t group = kStaff, uid_t owner = kOwner) {
    struct stat info {};
    info.st_mode = S_IFREG | mode;
    info.st_gid = group;
    info.st_uid = owner;
    return info;
}

struct AccessCase {
    const char* what;
    std::vector<struct stat> made_from;
    mode_t umask;
    mode_t mode;
    std::optional<gid_t> group;
};

TEST(CacheAccess, NoWiderThanEveryFileItWasMadeFrom) {
    const std::vector<AccessCase> cases = {
        {"a source readable by all", {file_of(0644)}, 022, 0644, std::nullopt},
        {"a source and an import readable by all", {file_of(0644), file_of(0444, kOther)}, 022, 0644,
         std::nullopt},
        {"a private source", {file_of(0600)}, 022, 0600, std::nullopt},
        {"a private import", {file_of(0644), file_of(0600)}, 022, 0600, std::nullopt},
        {"an import of the source's group", {file_of(0644), file_of(0640)}, 022, 0640, kStaff},
        {"a source and an import of one group", {file_of(0640), file_of(0640)}, 022, 0640, kStaff},
        {"an import of another group", {file_of(0640), file_of(0640, kOther)}, 022, 0600, std::nullopt},
        {"an import its group may not read", {file_of(0640), file_of(0604)}, 022, 0600, std::nullopt},
        {"an import its own owner may not read", {file_of(0644), file_of(0044)}, 022, 0600, std::nullopt},
        // Write and execute bits are never passed on; the owner always reads and writes.
        {"a source writable by all", {file_of(0666)}, 0, 0644, std::nullopt},
        {"a read-only source", {file_of(0444)}, 022, 0644, std::nullopt},
        {"an executable source", {file_of(0755)}, 022, 0644, std::nullopt},
        // The umask narrows further, never widens.
        {"a private umask", {file_of(0644)}, 077, 0600, std::nullopt},
        {"a umask for others only", {file_of(0644)}, 027, 0640, std::nullopt},
        {"a group umask over a group import", {file_of(0640), file_of(0640)}, 070, 0600, std::nullopt},
        {"a umask that takes the owner's bits", {file_of(0644)}, 0700, 0644, std::nullopt},
    };
    for (const AccessCase& c : cases) {
        const std::span<const struct stat> others(c.made_from.begin() + 1, c.made_from.end());
        const CacheAccess access = cache_access_for(c.made_from.front(), others, c.umask);
        EXPECT_EQ(access.mode, c.mode) << c.what;
        EXPECT_EQ(access.group, c.group) << c.what;
    }
}

struct ServeCase {
    const char* what;
    struct stat cache;
    struct stat source;
    bool serves;
};

TEST(CacheAccess, ACacheServesOnlyFromATrustedOwnerWithinTheSourcesPermissions) {
    struct stat folder = file_of(0755);
    folder.st_mode = S_IFDIR | 0755;
    struct stat link = file_of(0777);
    link.st_mode = S_IFLNK | 0777;
    const std::vector<ServeCase> cases = {
        {"the source's owner's", file_of(0644), file_of(0644), true},
        {"the loader's own", file_of(0644, kStaff, kLoader), file_of(0644), true},
        {"root's", file_of(0644, 0, 0), file_of(0644), true},
        {"a stranger's", file_of(0644, kStaff, kStranger), file_of(0644), false},
        {"a stranger's, private", file_of(0600, kStaff, kStranger), file_of(0600), false},
        {"narrower than the source", file_of(0600), file_of(0644), true},
        {"the owner's write beyond a read-only source", file_of(0644), file_of(0444), true},
        {"readable by all beside a private source", file_of(0644), file_of(0600), false},
        {"writable by its group", file_of(0664), file_of(0644), false},
        {"as writable as its source", file_of(0664), file_of(0664), true},
        {"readable by another group than a group source's", file_of(0640, kOther), file_of(0640), false},
        {"readable by another group, the source by all", file_of(0640, kOther), file_of(0644), true},
        {"readable by the source's group", file_of(0640), file_of(0640), true},
        {"a folder", folder, file_of(0755), false},
        {"a link", link, file_of(0777), false},
    };
    for (const ServeCase& c : cases) EXPECT_EQ(may_serve(c.cache, c.source, kLoader), c.serves) << c.what;
}

TEST(CacheAccess, TheUmaskIsTheProcesss) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}, mode_t{0}}) {
        const mode_t before = ::umask(mask);
        const mode_t read = process_umask();
        ::umask(before);
        EXPECT_EQ(read, mask);
    }
}

}  // namespace
