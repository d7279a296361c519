#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "aot/archived_cooked_aot_blob.h"
#include "support/result.h"

namespace qiml::aot {

// Reads the root record at the end of `bytes` and checks that the five
// arrays lie in order, aligned, without overlap, before the root record.
// Gives the root record, or a detail text naming what failed.
Result<ArchivedCookedAotBlob, std::string> check_archive(std::span<const std::uint8_t> bytes);

}  // namespace qiml::aot
