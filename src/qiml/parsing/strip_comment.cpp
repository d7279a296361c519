#include "qiml/parsing/parsing.h"

namespace qiml::parsing {

namespace {

// The comment test deliberately ignores vertical tab and Unicode spaces.
bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

std::string_view strip_comment(std::string_view line) {
    // Most lines hold no "#" at all; quotes only matter when one does.
    if (line.find('#') == std::string_view::npos) return line;
    char quote = 0;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        if (quote != 0) {
            // No escapes: only the same quote character closes.
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#') {
            const bool space_before = i == 0 || is_ascii_space(line[i - 1]);
            const bool space_after = i + 1 == n || is_ascii_space(line[i + 1]);
            if (space_before && space_after) return line.substr(0, i);
        }
    }
    return line;
}

}  // namespace qiml::parsing
