#include "pipeline/formatter/default_formatter.h"

#include <vector>

#include "support/text_lines.h"
#include "support/unicode.h"

namespace qiml {
namespace {

using unicode::trim;

std::string join_lines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + 1;
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out.push_back('\n');
        out.append(lines[i]);
    }
    return out;
}

// Splits a schema body at every "," and line feed, trims the pieces, drops
// the empty ones and writes "name: type" with one blank after the colon.
std::vector<std::string> schema_field_texts(std::string_view body) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= body.size(); ++i) {
        if (i < body.size() && body[i] != ',' && body[i] != '\n') continue;
        std::string_view piece = trim(body.substr(start, i - start));
        start = i + 1;
        if (piece.empty()) continue;
        std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) {
            pieces.emplace_back(piece);
            continue;
        }
        std::string text(trim(piece.substr(0, colon)));
        text += ": ";
        text += trim(piece.substr(colon + 1));
        pieces.push_back(std::move(text));
    }
    return pieces;
}

}  // namespace

std::string DefaultFormatter::create_indent(std::size_t level, const FormattingOptions& options) const {
    if (options.use_tabs) return std::string(level, '\t');
    return std::string(level * options.indent_size, ' ');
}

bool DefaultFormatter::is_hoistable(const AstNode& node) const {
    const auto* directive = node.get_if<AstNode::Directive>();
    return directive != nullptr && (directive->name == "import" || directive->name == "derive");
}

std::string DefaultFormatter::format_assignment(std::string_view key, std::string_view value,
                                                std::size_t indent_level, const FormattingOptions& options) const {
    std::string out = create_indent(indent_level, options);
    out += trim(key);
    out += " = ";
    out += trim(value);
    return out;
}

std::string DefaultFormatter::format_directive(std::string_view name, std::string_view args,
                                               std::size_t indent_level, const FormattingOptions& options) const {
    std::string out = create_indent(indent_level, options);
    out += '@';
    out += trim(name);
    if (std::string_view rest = trim(args); !rest.empty()) {
        out += ' ';
        out += rest;
    }
    return out;
}

std::string DefaultFormatter::format_type_alias(std::string_view args, std::size_t indent_level,
                                                const FormattingOptions& options) const {
    std::string out = create_indent(indent_level, options);
    out += "@type ";
    std::size_t equals = args.find('=');
    if (equals == std::string_view::npos) {
        out += trim(args);
        return out;
    }
    out += trim(args.substr(0, equals));
    out += " = ";
    out += trim(args.substr(equals + 1));
    return out;
}

std::string DefaultFormatter::format_schema(std::string_view args, std::size_t indent_level,
                                            const FormattingOptions& options) const {
    std::size_t brace = args.find('{');
    if (brace == std::string_view::npos) return format_directive("schema", args, indent_level, options);
    std::string_view name = trim(args.substr(0, brace));
    std::string_view body = args.substr(brace + 1);
    while (!body.empty() && body.back() == '}') body.remove_suffix(1);
    std::vector<std::string> fields = schema_field_texts(trim(body));

    const std::string indent = create_indent(indent_level, options);
    std::string one_line = indent;
    one_line += "@schema ";
    one_line += name;
    one_line += " { ";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) one_line += ", ";
        one_line += fields[i];
    }
    one_line += " }";
    if (options.line_width == 0 || one_line.size() <= options.line_width) return one_line;

    const std::string field_indent = create_indent(indent_level + 1, options);
    std::string out = indent;
    out += "@schema ";
    out += name;
    out += " {";
    for (const auto& field : fields) {
        out += '\n';
        out += field_indent;
        out += field;
    }
    out += '\n';
    out += indent;
    out += '}';
    return out;
}

Result<std::string> DefaultFormatter::format_node(const AstNode& node, std::size_t indent_level,
                                                  const FormattingOptions& options) const {
    if (const auto* assignment = node.get_if<AstNode::Assignment>()) {
        return format_assignment(assignment->key, assignment->value.to_string(), indent_level, options);
    }
    const auto& directive = std::get<AstNode::Directive>(node.variant());
    if (directive.name == "schema") return format_schema(directive.args, indent_level, options);
    if (directive.name == "type") return format_type_alias(directive.args, indent_level, options);
    return format_directive(directive.name, directive.args, indent_level, options);
}

Result<std::string> DefaultFormatter::format_document(std::span<const AstNode> nodes,
                                                      const FormattingOptions& options) const {
    std::vector<std::string> hoisted;
    std::vector<std::string> others;
    for (const AstNode& node : nodes) {
        auto text = format_node(node, 0, options);
        if (!text.ok()) return std::move(text).error();
        (is_hoistable(node) ? hoisted : others).push_back(std::move(text).value());
    }
    std::vector<std::string> lines = std::move(hoisted);
    if (!lines.empty() && !others.empty() && options.preserve_blank_lines) lines.emplace_back();
    lines.insert(lines.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));

    std::string out = join_lines(lines);
    if (options.trailing_newline && !out.empty() && out.back() != '\n') out.push_back('\n');
    return out;
}

Result<std::string> DefaultFormatter::format_range(std::span<const AstNode> nodes, const FormatRange& range,
                                                   const FormattingOptions& options) const {
    std::vector<std::string> lines;
    lines.reserve(nodes.size());
    for (const AstNode& node : nodes) {
        const std::uint64_t line = node.line();
        if (line < range.start_line || line > range.end_line) {
            lines.push_back("(original line " + std::to_string(line) + ")");
            continue;
        }
        auto text = format_node(node, 0, options);
        if (!text.ok()) return std::move(text).error();
        lines.push_back(std::move(text).value());
    }
    return join_lines(lines);
}

Result<std::string> DefaultFormatter::normalize_whitespace(std::string_view content) const {
    std::vector<std::string> lines;
    for (std::string_view line : TextLines(content)) lines.emplace_back(unicode::trim_end(line));
    return join_lines(lines);
}

Result<std::string> DefaultFormatter::normalize_comments(std::string_view content,
                                                         const FormattingOptions& /*options*/) const {
    std::vector<std::string> lines;
    for (std::string_view line : TextLines(content)) {
        std::size_t hash = line.find('#');
        bool rewrite = hash != std::string_view::npos && hash != 0 && hash + 1 != line.size() &&
                       line[hash - 1] == ' ' && line[hash + 1] != '#';
        if (!rewrite) {
            lines.emplace_back(line);
            continue;
        }
        // One blank before the "#": the line keeps a comment that the line
        // compiler also recognises (it wants whitespace before the "#").
        std::string text(unicode::trim_end(line.substr(0, hash)));
        text += " # ";
        text += unicode::trim_start(line.substr(hash + 1));
        lines.push_back(std::move(text));
    }
    return join_lines(lines);
}

}  // namespace qiml
