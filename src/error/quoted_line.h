#pragma once

#include <cstddef>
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

struct QuotedLine {
    std::string text;
    std::size_t point;  // byte offset of the marked point in `text`
};

// The quoted form of `line` with the marked point at byte offset `point`.
QuotedLine quote_line(std::string_view line, std::size_t point);

}  // namespace qiml
