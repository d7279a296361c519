#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aot/cooked_aot_blob.h"
#include "support/result.h"

namespace qiml::aot {

using ArchiveBytes = std::vector<std::uint8_t>;

// The bytes of a cache file for `blob`, or a detail text when an array lies
// too far from the root record for a 32-bit offset.
Result<ArchiveBytes, std::string> archive_blob(const CookedAotBlob& blob);

}  // namespace qiml::aot
