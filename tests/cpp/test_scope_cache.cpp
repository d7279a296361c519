// The scope cache answers exactly scope_from_key, however keys of different
// parents share or replace its slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/tasks/scope_cache.h"
#include "pipeline/tasks/scope_from_key.h"

namespace qiml {
namespace {

TEST(ScopeCache, AgreesWithScopeFromKey) {
    std::vector<std::string> keys = {
        "a", ".a", "a.", "a.b", "a.b.c", "section_long_parent.key", "section_long_parent.other",
        "section.long.parent.key", "section::long::parent.key",  // one scope text for both parents
        "a..b.c", "very_long_parent_name_here.", "x.very_long_parent_name_here.y",
    };
    // Many parents, so that slots are shared and replaced.
    for (int i = 0; i < 3000; ++i) {
        keys.push_back("section_" + std::to_string(i % 701) + ".setting_" + std::to_string(i));
        keys.push_back("group_" + std::to_string(i % 13) + ".sub_" + std::to_string(i % 7) + ".k");
    }
    ScopeCache cache;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& key : keys) EXPECT_EQ(cache.scope_of(key).view(), scope_from_key(key).view()) << key;
    }
}

}  // namespace
}  // namespace qiml
