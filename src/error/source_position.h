#pragma once

#include <cstdint>

namespace qiml {

// Two ways of locating text in a line. Token positions and lexical errors count
// characters; the caret of a parse error and the column of a type alias count
// bytes. Keeping them apart stops one being passed where the other is meant.
struct CharColumn {
    std::uint64_t value;  // 1-based, in Unicode scalar values
};

struct ByteColumn {
    std::uint64_t value;  // 1-based, in bytes: byte offset + 1
};

}  // namespace qiml
