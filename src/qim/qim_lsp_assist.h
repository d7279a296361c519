#pragma once

#include <optional>
#include <string>

#include "error/qiml_error.h"

namespace qiml {

// Editor assistance for one text: its lexical or syntax errors, or, when it
// has none, its formatted form (absent also when formatting fails).
struct QimLspAssist {
    ErrorList diagnostics;
    std::optional<std::string> formatted;
};

}  // namespace qiml
