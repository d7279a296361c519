#pragma once

#include <cstddef>

namespace qiml {

// Deepest nesting of inline lists and objects that the parser builds and the
// type inference walks; it keeps every recursion over a tree (building,
// printing, inference, destruction) far from the stack's end.
inline constexpr std::size_t kMaxNestingDepth = 256;

}  // namespace qiml
