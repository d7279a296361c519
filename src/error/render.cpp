// The compiler-style report that is every error's text form.
#include <string>
#include <string_view>
#include <vector>

#include "error/colour.h"
#include "error/line_search.h"
#include "error/qiml_error.h"
#include "error/quoted_line.h"
#include "error/render_context.h"
#include "error/source_index.h"
#include "error/source_position.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace qiml {
namespace {

enum class Style { BoldRed, Bold, BoldBlue, BoldGreen };

class ReportWriter {
public:
    explicit ReportWriter(bool colour) : colour_(colour) {}

    ReportWriter& text(std::string_view piece) {
        out_.append(piece);
        return *this;
    }
    ReportWriter& styled(Style style, std::string_view piece) {
        if (!colour_) return text(piece);
        static constexpr std::string_view kEscapes[] = {"\x1b[1;31m", "\x1b[1m", "\x1b[1;34m",
                                                        "\x1b[1;32m"};
        out_.append(kEscapes[static_cast<int>(style)]).append(piece).append("\x1b[0m");
        return *this;
    }
    ReportWriter& number(Style style, std::uint64_t value) { return styled(style, std::to_string(value)); }
    // Blanks that put the next character in the given column.
    ReportWriter& pad_to(CharColumn column) { return blanks(column.value); }
    ReportWriter& pad_to(ByteColumn column) { return blanks(column.value); }
    ReportWriter& end_line() { return text("\n"); }

    // Pieces of the layout.
    ReportWriter& bar() { return styled(Style::BoldBlue, "|"); }
    ReportWriter& arrow() { return styled(Style::BoldBlue, "-->"); }
    ReportWriter& eq() { return styled(Style::BoldBlue, "="); }
    ReportWriter& gutter(std::uint64_t line) { return text(" ").number(Style::BoldBlue, line).text(" ").bar(); }
    ReportWriter& bare_gutter() { return text(" ").bar(); }

    std::string take() { return std::move(out_); }

private:
    ReportWriter& blanks(std::uint64_t column) {
        if (column > 1) out_.append(column - 1, ' ');
        return *this;
    }

    bool colour_;
    std::string out_;
};

void render_parse_error(ReportWriter& w, const ParseError& e, std::string_view path,
                        const SourceIndex& source) {
    w.text(" ").arrow().text(" ").text(path).text(":").text(std::to_string(e.line)).text(":1").end_line();
    w.bare_gutter().end_line();
    const std::string_view text = unicode::trim(e.content);
    std::string_view shown = e.content;
    std::optional<std::size_t> caret;
    if (auto line = source.line(e.line)) {
        shown = *line;
        caret = source.find_in_line(e.line, text);
    } else {
        caret = first_occurrence(shown, text);
    }
    QuotedLine quoted = quote_line(shown, caret.value_or(0));
    w.gutter(e.line).text(" ").text(quoted.text).end_line();
    w.bare_gutter().text(" ").styled(Style::BoldRed, "^").text(" ").text(e.details).end_line();
    w.bare_gutter().text(" ").pad_to(ByteColumn{quoted.point + 1}).styled(Style::BoldRed, "^-- here").end_line();
}

void render_circular_dependency(ReportWriter& w, const CircularDependency& e, std::string_view path,
                                const SourceIndex& source) {
    std::vector<std::string_view> nodes;
    std::string_view chain = e.path;
    for (std::size_t start = 0;;) {
        std::size_t arrow = chain.find("->", start);
        std::string_view piece = unicode::trim(chain.substr(start, arrow == std::string_view::npos
                                                                      ? std::string_view::npos
                                                                      : arrow - start));
        if (!piece.empty()) nodes.push_back(piece);
        if (arrow == std::string_view::npos) break;
        start = arrow + 2;
    }
    std::string shown;
    if (nodes.empty()) {
        shown = e.path;
    } else {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (i) shown += " -> ";
            shown += nodes[i];
        }
    }
    std::string_view returning = nodes.empty() ? std::string_view("unknown") : nodes.front();
    std::string_view located = nodes.empty() ? std::string_view("?") : nodes.front();

    w.text(" ").arrow().text(" ").text(path);
    if (auto info = source.type_alias(located)) {
        w.text(":").text(std::to_string(info->line)).text(":").text(std::to_string(info->column));
    } else {
        w.text(":?:?");
    }
    w.end_line();
    w.bare_gutter().end_line();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto info = source.type_alias(nodes[i]);
        if (!info) continue;
        std::string_view label = i == 0                  ? "cycle starts here"
                                 : i == nodes.size() - 1 ? "cycle closes here"
                                                         : "part of cycle";
        QuotedLine quoted = quote_line(info->text, info->column - 1);
        w.gutter(info->line).text(" ").text(quoted.text).end_line();
        w.bare_gutter().text(" ").pad_to(ByteColumn{quoted.point + 1}).styled(Style::BoldRed, "^");
        w.text(" ").text(label).end_line();
    }
    w.bare_gutter().end_line();
    w.text(" ").eq().text(" ").styled(Style::Bold, "cycle:").text(" ").text(shown).end_line();
    w.text(" ").eq().text(" returns to '").text(returning).text("'").end_line();
}

void render_lex_error(ReportWriter& w, const LexError& e, std::string_view path,
                      const SourceIndex& source) {
    w.text(" ").arrow().text(" ").text(path).text(":").text(std::to_string(e.line)).text(":");
    w.text(std::to_string(e.column)).end_line();
    if (auto line = source.line(e.line)) {
        // A long line is quoted around the marked character; the column counts
        // characters, so the mark moves by the characters cut off before it.
        CharColumn mark{e.column};
        std::string_view shown = *line;
        QuotedLine quoted;
        if (line->size() > kQuotedLineLimit) {
            std::size_t point = 0;
            for (std::uint64_t column = 1; column < e.column && point < line->size(); ++column) {
                std::size_t length;
                utf8::decode(*line, point, length);
                point += length;
            }
            quoted = quote_line(*line, point);
            shown = quoted.text;
            mark = CharColumn{utf8::count_chars(shown.substr(0, quoted.point)) + 1};
        }
        w.gutter(e.line).text(" ").text(shown).end_line();
        w.bare_gutter().text(" ").pad_to(mark).styled(Style::BoldRed, "^--");
        w.text(" invalid character '").text(e.character).text("'").end_line();
    } else {
        w.bare_gutter().text(" invalid character '").text(e.character).text("'").end_line();
    }
}

}  // namespace

std::string QimlError::render_compiler_style() const {
    // The origin names the file the error arose in; otherwise the error belongs
    // to the document in hand, whose name and text the thread's context holds.
    std::string_view path;
    const SourceIndex* source;
    if (const ErrorOrigin* from = origin()) {
        path = from->path;
        source = &from->index();
    } else {
        RenderSource current = current_render_source();
        path = current.context.path;
        source = &current.index;
    }
    ReportWriter w(colour_enabled());
    w.styled(Style::BoldRed, "error").text("[").styled(Style::BoldRed, code()).text("]: ");
    w.styled(Style::Bold, title()).end_line();

    if (const auto* e = get_if<ParseError>()) {
        render_parse_error(w, *e, path, *source);
    } else if (const auto* e = get_if<CircularDependency>()) {
        render_circular_dependency(w, *e, path, *source);
    } else if (const auto* e = get_if<LexError>()) {
        render_lex_error(w, *e, path, *source);
    } else {
        w.text(" ").arrow().text(" ").text(path).text(":?:?").end_line();
        w.bare_gutter().text(" ").text(short_message()).end_line();
    }

    w.bare_gutter().end_line();
    const ErrorDiagnostics* diag = diagnostics();
    w.text(" ").styled(Style::BoldGreen, "help:").text(" ");
    w.text(diag ? std::string_view(diag->fix) : default_help()).end_line();
    return w.take();
}

}  // namespace qiml
