#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace qiml {

// The lines of a text, one rule for every reader of source lines (the
// renderer, the line compiler, the formatter): the text is cut at every line
// feed, and a carriage return right before a line feed goes with it; the text
// after the last line feed is a line only when it is not empty. So a final
// line feed starts no further line, and a carriage return at the very end,
// with no line feed after it, stays in the last line. The lines are views
// into the text, which must outlive them.
class TextLines {
public:
    class Iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        explicit Iterator(std::string_view text) : text_(text) { cut(); }

        std::string_view operator*() const { return line_; }
        Iterator& operator++() {
            start_ = next_;
            cut();
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return start_ >= text_.size(); }

    private:
        // The line that begins at start_, and where the one after it begins.
        void cut() {
            if (start_ >= text_.size()) return;
            const std::size_t feed = text_.find('\n', start_);
            std::size_t end = feed;
            if (feed == std::string_view::npos) {
                end = text_.size();
                next_ = end;
            } else {
                if (end > start_ && text_[end - 1] == '\r') --end;
                next_ = feed + 1;
            }
            line_ = std::string_view(text_.data() + start_, end - start_);
        }

        std::string_view text_;
        std::size_t start_ = 0;
        std::size_t next_ = 0;
        std::string_view line_;
    };

    explicit TextLines(std::string_view text) : text_(text) {}
    Iterator begin() const { return Iterator(text_); }
    std::default_sentinel_t end() const { return {}; }

private:
    std::string_view text_;
};

// The number of lines TextLines gives for `text`, counted without cutting
// them: one per line feed, and one for text after the last line feed.
inline std::size_t count_text_lines(std::string_view text) {
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t feed = text.find('\n', start);
        start = feed == std::string_view::npos ? text.size() : feed + 1;
    }
    return lines;
}

}  // namespace qiml
