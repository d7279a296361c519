#include "aot/line_compiler.h"

#include <string>

#include "aot/symbol_hash.h"
#include "qiml/parsing/parsing.h"
#include "support/unicode.h"

namespace qiml::aot {

std::optional<std::pair<std::string_view, std::string_view>> split_assignment(std::string_view s) {
    const std::size_t equals = s.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = unicode::trim(s.substr(0, equals));
    const std::string_view raw_value = unicode::trim(s.substr(equals + 1));
    // Tested before unquoting: a value of two quotes passes here and is
    // stored empty, for the release validation to reject.
    if (key.empty() || raw_value.empty()) return std::nullopt;
    if (raw_value.front() == '{' || raw_value.front() == '[') return std::pair{key, raw_value};
    return std::pair{key, parsing::unwrap_quotes(raw_value)};
}

void push_compiled_assignment(SoaBuilder& builder, FrontendErrors& errors, std::string_view key,
                              std::string_view value) {
    auto node = builder.push_assignment(key, value);
    if (!node.ok()) {
        push_frontend_error(errors, std::move(node).error());
        return;
    }
    builder.symbols.push_back(SymbolEntry{symbol_hash(key), *node});
}

void parse_assignment_line(SoaBuilder& builder, FrontendErrors& errors, std::size_t line_index,
                           std::string_view raw_line, std::string_view s) {
    const auto assignment = split_assignment(s);
    if (!assignment) {
        push_frontend_error(errors, QimlError(ParseError{line_index + 1, std::string(raw_line),
                                                         "expected 'key = value' assignment"}));
        return;
    }
    push_compiled_assignment(builder, errors, assignment->first, assignment->second);
}

}  // namespace qiml::aot
