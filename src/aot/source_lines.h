#pragma once

#include <cstddef>
#include <string_view>

namespace qiml::aot {

// Walks the lines of a source text: cut at every line feed, a carriage return
// right before it dropped with it; the text after the last line feed is a
// line only when not empty. `visit(line)` returns false to stop.
template <class Visit>
void for_each_source_line(std::string_view text, Visit&& visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            visit(text.substr(start));
            return;
        }
        std::size_t end = feed;
        if (end > start && text[end - 1] == '\r') --end;
        if (!visit(text.substr(start, end - start))) return;
        start = feed + 1;
    }
}

inline std::size_t count_source_lines(std::string_view text) {
    std::size_t count = 0;
    for_each_source_line(text, [&](std::string_view) {
        ++count;
        return true;
    });
    return count;
}

}  // namespace qiml::aot
