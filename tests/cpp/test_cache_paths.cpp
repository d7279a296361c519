#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aot/cache_paths.h"

using namespace qiml::aot;

namespace {

TEST(CachePath, ReplacesTheLastExtensionOfTheFileName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cfg.qiml", "cfg.qim.bin"},
        {"dir/cfg", "dir/cfg.qim.bin"},
        {"a.b.c", "a.b.qim.bin"},
        {".hidden", ".hidden.qim.bin"},
        {"name.", "name.qim.bin"},
        {"", ""},
        {"dir/..", "dir/.."},
        {"..", ".."},
        {"/abs/dir.d/cfg.qiml", "/abs/dir.d/cfg.qim.bin"},
        {"dir.d/cfg", "dir.d/cfg.qim.bin"},
        {"dir/.hidden.qiml", "dir/.hidden.qim.bin"},
        {"./cfg.qiml", "./cfg.qim.bin"},
        {"...", "...qim.bin"},
        {"cfg.qim.bin", "cfg.qim.qim.bin"},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(cache_path(source), expected) << "source: '" << source << "'";
    }
}

TEST(CachePath, TemporaryPathAppliesTheSameRuleToTheCachePath) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cfg", "cfg.qim.qim.bin.tmp"},
        {"cfg.qiml", "cfg.qim.qim.bin.tmp"},
        {"dir/a.b.c", "dir/a.b.qim.qim.bin.tmp"},
        {".hidden", ".hidden.qim.qim.bin.tmp"},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(temp_cache_path(cache_path(source)), expected) << "source: '" << source << "'";
    }
    EXPECT_EQ(temp_cache_path(""), "");
}

}  // namespace
