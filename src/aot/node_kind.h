#pragma once

#include <cstdint>

namespace qiml::aot {

// Stored as a u32 in FlatNode::kind.
enum class NodeKind : std::uint32_t {
    Root = 0,
    Assignment = 1,
};

}  // namespace qiml::aot
