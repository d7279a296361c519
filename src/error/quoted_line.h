#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qiml {

// How a report quotes a source line. A line of up to kQuotedLineLimit bytes is
// quoted whole. A longer one is quoted as a window of that many bytes around
// the point the report marks, with "..." where it was cut: otherwise a text
// with thousands of errors on one long line would give reports whose total
// size grows with the square of the line.
inline constexpr std::size_t kQuotedLineLimit = 256;
// Bytes of a long line kept before the marked point.
inline constexpr std::size_t kQuotedLineLead = 64;
// A long line is searched for a caret's text in its first bytes only, so that
// locating many errors on one line costs time in proportion to the text.
inline constexpr std::size_t kCaretSearchLimit = 4096;

struct QuotedLine {
    std::string text;
    std::size_t point;  // byte offset of the marked point in `text`
};

// The quoted form of `line` with the marked point at byte offset `point`.
QuotedLine quote_line(std::string_view line, std::size_t point);

// Byte offset of the first occurrence of `needle` in `line` (in the first
// kCaretSearchLimit bytes of a long line), or absent.
std::optional<std::size_t> find_in_line(std::string_view line, std::string_view needle);

}  // namespace qiml
