#pragma once

#include <cstdint>

#include "aot/node_kind.h"
#include "aot/none_index.h"

namespace qiml::aot {

// One node of the flat document tree; links are node indexes or NONE_INDEX.
struct FlatNode {
    std::uint32_t kind = static_cast<std::uint32_t>(NodeKind::Root);
    std::uint32_t parent = NONE_INDEX;
    std::uint32_t first_child = NONE_INDEX;
    std::uint32_t next_sibling = NONE_INDEX;

    friend bool operator==(const FlatNode&, const FlatNode&) = default;
};

}  // namespace qiml::aot
