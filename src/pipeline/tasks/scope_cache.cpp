#include "pipeline/tasks/scope_cache.h"

#include "pipeline/tasks/scope_from_key.h"
#include "support/seeded_hash.h"
#include "support/short_bytes.h"

namespace qiml {
namespace {

constexpr std::string_view kScopePrefix = "root::";
// A scope no longer than this is stored inline: making it costs no allocation.
constexpr std::size_t kInlineScope = 15;
// Slots are picked by a fixed hash: which scopes share a slot decides only
// how often the cache misses, never what it answers.
constexpr std::uint64_t kSlotKey = 0x51afd7ed558ccd01ULL;

// Whether `scope` is the scope of keys whose parent path is `parent`.
bool is_scope_of(std::string_view scope, std::string_view parent) {
    if (!scope.starts_with(kScopePrefix)) return false;
    scope.remove_prefix(kScopePrefix.size());
    // A scope holds no "." (each became "::"), so equal bytes mean a parent
    // without dots, the usual case, and a match.
    if (same_bytes(scope, parent)) return true;
    std::size_t at = 0;
    for (char c : parent) {
        if (c == '.') {
            if (scope.substr(at, 2) != "::") return false;
            at += 2;
        } else {
            if (at >= scope.size() || scope[at] != c) return false;
            ++at;
        }
    }
    return at == scope.size();
}

}  // namespace

Text ScopeCache::scope_of(std::string_view key) {
    const std::size_t last_dot = key.rfind('.');
    if (last_dot == std::string_view::npos || kScopePrefix.size() + last_dot <= kInlineScope) {
        return scope_from_key(key);
    }
    const std::string_view parent = key.substr(0, last_dot);
    Text& slot = slots_[keyed_hash(parent, kSlotKey) % kSlots];
    if (slot.empty() || !is_scope_of(slot.view(), parent)) slot = scope_from_key(key);
    return slot;
}

}  // namespace qiml
