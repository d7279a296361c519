#include "error/quoted_line.h"

#include <algorithm>

namespace qiml {
namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Moves a cut back to the start of the character it falls in.
std::size_t character_start(std::string_view line, std::size_t position) {
    while (position > 0 && position < line.size() && is_continuation_byte(line[position])) --position;
    return position;
}

}  // namespace

QuotedLine quote_line(std::string_view line, std::size_t point) {
    if (line.size() <= kQuotedLineLimit) return QuotedLine{std::string(line), point};
    point = std::min(point, line.size());
    const std::size_t start = character_start(line, point > kQuotedLineLead ? point - kQuotedLineLead : 0);
    const std::size_t end = character_start(line, std::min(line.size(), start + kQuotedLineLimit));
    QuotedLine quoted;
    quoted.text.reserve(end - start + 6);
    if (start > 0) quoted.text += "...";
    quoted.point = quoted.text.size() + (point - start);
    quoted.text.append(line.substr(start, end - start));
    if (end < line.size()) quoted.text += "...";
    return quoted;
}

}  // namespace qiml
