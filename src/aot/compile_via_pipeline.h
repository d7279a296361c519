#pragma once

#include <string_view>

#include "aot/cooked_aot_blob.h"
#include "error/result.h"

namespace qiml::aot {

// Compiles a text that holds directives: evaluates it and stores every pair
// of the evaluated map, then validates like the line compiler.
Result<CookedAotBlob, ErrorList> compile_via_pipeline(std::string_view text);

}  // namespace qiml::aot
