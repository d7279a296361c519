#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/result.h"

// Line-level text functions: they work on one line or one value text without
// the tokenizer. Positions are byte positions; every character they test is a
// single byte, so no cut falls inside a multi-byte character.
namespace qiml::parsing {

// The part of `line` before its comment: a "#" with whitespace (or the line
// start) before it and whitespace (or the line end) after it, outside quotes.
std::string_view strip_comment(std::string_view line);

// `s` trimmed, less one enclosing pair of matching quotes.
std::string_view unwrap_quotes(std::string_view s);

// True when `value`, trimmed, starts with "{" and ends with "}".
bool is_inline_object(std::string_view value);

// Pieces of `s` split at top-level commas (brackets raise the depth, quotes do
// not count); never empty, pieces untrimmed.
std::vector<std::string_view> split_top_level_fields(std::string_view s);

// (key, value) split at the first top-level ":" or "=", both untrimmed.
Result<std::pair<std::string_view, std::string_view>> split_field_pair(std::string_view entry);

// The (key, value) pairs of an inline object in source order, or the first error.
Result<std::vector<std::pair<std::string, std::string>>> parse_inline_object(std::string_view value);

}  // namespace qiml::parsing
