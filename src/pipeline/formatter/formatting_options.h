#pragma once

#include <cstdint>

namespace qiml {

// How the formatter lays text out; passed with every call.
struct FormattingOptions {
    std::uint64_t indent_size = 4;     // spaces per level
    bool use_tabs = false;             // one tab per level instead
    std::uint64_t line_width = 100;    // a longer schema is split over lines; 0: never split
    bool sort_keys = false;            // read by no operation
    bool trailing_newline = true;      // a formatted document ends in a line feed
    bool preserve_blank_lines = true;  // one blank line after the hoisted directives
};

// A range of statement lines to format, both ends inclusive.
struct FormatRange {
    std::uint64_t start_line = 0;
    std::uint64_t end_line = 0;
};

}  // namespace qiml
