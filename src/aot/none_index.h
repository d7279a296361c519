#pragma once

#include <cstdint>

namespace qiml::aot {

// "No such node" as a link, and the mark of an empty hash-table slot.
inline constexpr std::uint32_t NONE_INDEX = 0xFFFFFFFFu;

}  // namespace qiml::aot
