#pragma once

#include <string_view>

#include "aot/cooked_aot_blob.h"
#include "aot/frontend_errors.h"
#include "aot/soa_builder.h"
#include "error/errors_kept.h"
#include "error/result.h"

namespace qiml::aot {

// Compiles the whole text of a source file: line by line when no line is a
// directive, through the evaluation pipeline otherwise. The error list is
// never empty; with ErrorsKept::First it holds the first error alone.
Result<CookedAotBlob, ErrorList> compile_text(std::string_view text, ErrorsKept kept = ErrorsKept::All);

// True when a line, its comment removed and its leading whitespace skipped,
// begins with "@".
bool should_use_pipeline_compile(std::string_view text);

// The common end of both compilers: the collected errors, else the first
// release-validation error, else the finished document.
Result<CookedAotBlob, ErrorList> complete_compilation(SoaBuilder&& builder, FrontendErrors&& errors);

}  // namespace qiml::aot
