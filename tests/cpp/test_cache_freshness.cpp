// A cache serves its source only as the source was when it was made: the cook
// gives the cache the source's modification time, and a cache whose time
// differs from its source's in any way is compiled again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "aot/qim_compiler.h"
#include "aot/qim_loader.h"
#include "process_test_support.h"
#include "qim_test_files.h"

using namespace qiml;
using namespace qiml::aot;
namespace fs = std::filesystem;

namespace {

class CacheFreshness : public QimFiles {
protected:
    static struct stat info(const std::string& file) {
        struct stat result {};
        EXPECT_EQ(::stat(file.c_str(), &result), 0) << file;
        return result;
    }
    static void set_mtime_ns(const std::string& file, struct timespec time) {
        const struct timespec times[2] = {time, time};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
    }
    static bool same_time(const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
    static std::string value(const std::string& source, const char* key) {
        auto loaded = QimLoader::load_fast(source);
        if (!loaded.ok()) return "load failed: " + loaded.error().front().short_message();
        return std::string(loaded->get(key).value_or("<absent>"));
    }
};

TEST_F(CacheFreshness, TheCacheCarriesTheSourcesModificationTime) {
    const std::string source = path("cfg.qiml");
    write(source, "a = 1\n");
    set_mtime_ns(source, {1'600'000'000, 123'456'789});
    ASSERT_TRUE(QimCompiler::cook(source).ok());
    EXPECT_TRUE(same_time(info(path("cfg.qim.bin")).st_mtim, timespec{1'600'000'000, 123'456'789}));
}

// Each way in which the source changes without its time moving past the
// time the cache file was written: the next load serves the new text.
TEST_F(CacheFreshness, ASourceChangedBehindTheCachesBackIsCompiledAgain) {
    struct Change {
        const char* what;
        std::function<void(const std::string& source)> apply;
    };
    constexpr std::time_t kRead = 1'500'000'000;  // the source's time when the cook reads it
    const std::vector<Change> changes = {
        {"replaced by an older file (tar, rsync -a, cp -p, mv)",
         [&](const std::string& source) {
             write(path("release"), "v = new\n");
             set_mtime(path("release"), kRead - 86400);
             fs::rename(path("release"), source);
         }},
        {"written while the cook ran: after the read, before the cache was written",
         [&](const std::string& source) {
             write(source, "v = new\n");
             set_mtime(source, kRead + 1);
         }},
        {"edited with its time set one nanosecond later",
         [&](const std::string& source) {
             write(source, "v = new\n");
             set_mtime_ns(source, {kRead, 1});
         }},
    };
    const std::string source = path("cfg.qiml");
    for (const Change& change : changes) {
        write(source, "v = old\n");
        set_mtime(source, kRead);
        ASSERT_EQ(value(source, "v"), "old") << change.what;
        change.apply(source);
        EXPECT_EQ(value(source, "v"), "new") << change.what;
    }
}

// Switching a link to another release, whose files keep older times.
TEST_F(CacheFreshness, ALinkSwitchedToAnOlderReleaseIsCompiledAgain) {
    fs::create_directories(path("v1"));
    fs::create_directories(path("v2"));
    write(path("v1/cfg.qiml"), "v = one\n");
    write(path("v2/cfg.qiml"), "v = two\n");
    set_mtime(path("v1/cfg.qiml"), 1'700'000'000);
    set_mtime(path("v2/cfg.qiml"), 1'600'000'000);
    const std::string source = path("cfg.qiml");
    fs::create_symlink("v1/cfg.qiml", source);
    EXPECT_EQ(value(source, "v"), "one");
    fs::remove(source);
    fs::create_symlink("v2/cfg.qiml", source);
    EXPECT_EQ(value(source, "v"), "two");
}

// "app.prod" and "app.dev" (likewise "cfg" and "cfg.qiml") share one cache
// path; each load gets the values of the file it names.
TEST_F(CacheFreshness, SourcesSharingACachePathEachGetTheirOwnValues) {
    const std::vector<std::pair<std::string, std::string>> pairs = {{"app.prod", "app.dev"}, {"cfg", "cfg.qiml"}};
    for (const auto& [first, second] : pairs) {
        write(path(first), "v = " + first + "\n");
        write(path(second), "v = " + second + "\n");
        set_mtime(path(first), 1'600'000'000);
        set_mtime(path(second), 1'600'000'001);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(value(path(first), "v"), first);
            EXPECT_EQ(value(path(second), "v"), second);
            EXPECT_EQ(value(path(second), "v"), second);
            EXPECT_EQ(value(path(first), "v"), first);
        }
    }
}

// Loads of two sources with one cache path, in several processes at once:
// each load maps the cache that its own cook wrote, never the other's.
TEST_F(CacheFreshness, SourcesSharingACachePathLoadedAtOnceEachGetTheirOwnValues) {
    const std::string names[2] = {"app.prod", "app.dev"};
    for (int i = 0; i < 2; ++i) {
        std::string text;
        for (int k = 0; k < 200; ++k) text += "key" + std::to_string(k) + " = " + names[i] + "\n";
        write(path(names[i]), text);
        set_mtime(path(names[i]), 1'600'000'000 + i);
    }
    expect_processes_succeed_at_once(8, [&](int p) {
        const std::string& mine = names[p % 2];
        int wrong = 0;
        for (int round = 0; round < 300; ++round) {
            if (value(path(mine), "key199") != mine) ++wrong;
        }
        return wrong;
    });
}

// A load that finds the cache made from the source as it is maps it without
// writing, also after a cache of another version was rebuilt.
TEST_F(CacheFreshness, AnUnchangedSourceIsCompiledOnce) {
    const std::string source = path("cfg.qiml");
    const std::string cache = path("cfg.qim.bin");
    write(source, "a = 1\n");
    auto expect_untouched = [&](const char* when) {
        const struct stat before = info(cache);
        for (int load = 0; load < 3; ++load) ASSERT_EQ(value(source, "a"), "1") << when;
        const struct stat after = info(cache);
        EXPECT_EQ(after.st_ino, before.st_ino) << when;
        EXPECT_TRUE(same_time(after.st_mtim, before.st_mtim)) << when;
        EXPECT_TRUE(same_time(after.st_ctim, before.st_ctim)) << when;
    };
    ASSERT_EQ(value(source, "a"), "1");
    expect_untouched("after the first load");

    // Version 2 in the root record, under the source's own time.
    auto cache_bytes = [&] {
        std::ifstream in(cache, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        return bytes;
    };
    std::string bytes = cache_bytes();
    bytes[bytes.size() - 44] = 2;
    write(cache, bytes);
    set_mtime_ns(cache, info(source).st_mtim);
    ASSERT_EQ(value(source, "a"), "1");
    EXPECT_EQ(cache_bytes()[bytes.size() - 44], 1);
    expect_untouched("after a rebuild of another version");
}

}  // namespace
