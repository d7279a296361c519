#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "aot/frontend_errors.h"
#include "aot/soa_builder.h"

namespace qiml::aot {

// Splits a comment-free, trimmed line at its first "=" into a trimmed key and
// value, the value unquoted unless it opens an object or list. None when there
// is no "=" or the key or raw value is empty.
std::optional<std::pair<std::string_view, std::string_view>> split_assignment(std::string_view s);

// Compiles one non-blank line: `line_index` counts from 0, `raw_line` is the
// line as written, `s` the line without its comment, trimmed. Fills the
// builder or records the line's error.
void parse_assignment_line(SoaBuilder& builder, FrontendErrors& errors, std::size_t line_index,
                           std::string_view raw_line, std::string_view s);

// Pushes one pair and records its symbol, or records the push error.
void push_compiled_assignment(SoaBuilder& builder, FrontendErrors& errors, std::string_view key,
                              std::string_view value);

}  // namespace qiml::aot
