#pragma once

#include <array>
#include <string_view>

#include "support/text.h"

namespace qiml {

// The scopes of the keys of one task generation. Keys under one parent
// ("section.a", "section.b") share one scope text, so a scope too long to
// be stored inline costs one allocation per parent instead of one per key.
class ScopeCache {
public:
    // scope_from_key(key), shared with earlier keys of the same parent.
    Text scope_of(std::string_view key);

private:
    static constexpr std::size_t kSlots = 512;
    std::array<Text, kSlots> slots_;  // empty: not filled yet
};

}  // namespace qiml
