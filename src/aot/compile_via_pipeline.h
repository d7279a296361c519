#pragma once

#include <string_view>

#include "aot/cooked_aot_blob.h"
#include "error/errors_kept.h"
#include "error/result.h"

namespace qiml::aot {

// Compiles a text that holds directives: evaluates it and stores every pair
// of the evaluated map, then validates like the line compiler. Keeps the
// errors `kept` asks for.
Result<CookedAotBlob, ErrorList> compile_via_pipeline(std::string_view text, ErrorsKept kept = ErrorsKept::All);

}  // namespace qiml::aot
