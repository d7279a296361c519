#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/page_allocator.h"

namespace qiml {

// The longest text suffix_array sorts: its positions, and one more value that
// marks an empty slot while sorting, fit in 32 bits.
inline constexpr std::size_t kMaxSuffixSortedBytes = 0xFFFFFFFE;

// The start positions of all suffixes of `text`, in the order of the
// suffixes: bytes compare as unsigned, and a suffix comes before the longer
// ones it begins. Linear time for every text (induced sorting, SA-IS); besides
// the result it needs a bit per byte and at most two words per two bytes.
// The large arrays go back to the system when freed.
PageVector<std::uint32_t> suffix_array(std::string_view text);

}  // namespace qiml
