#include <vector>

#include "error/render_context.h"
#include "pipeline/lexer/default_lexer.h"
#include "pipeline/mod/pipeline.h"
#include "pipeline/parser/default_parser.h"
#include "qim/qim.h"

namespace qiml {
namespace {

// The statements of `content`, or the one error that formatting reports:
// the lexical error, else the parser's first (the parse ends there).
Result<std::vector<AstNode>> statements_of(std::string_view content) {
    auto tokens = DefaultLexer().tokenize(content);
    if (!tokens.ok()) return std::move(tokens).error();
    return DefaultParser().parse(*tokens);
}

}  // namespace

Result<std::string> QIM::format(std::string_view content, const FormattingOptions& options) const {
    set_error_render_context("<format>", content);
    auto statements = statements_of(content);
    if (!statements.ok()) return std::move(statements).error();
    return Pipeline().format(*statements, options);
}

Result<std::string> QIM::format_range(std::string_view content, FormatRange range,
                                      const FormattingOptions& options) const {
    set_error_render_context("<format>", content);
    auto statements = statements_of(content);
    if (!statements.ok()) return std::move(statements).error();
    return Pipeline().format_range(*statements, range, options);
}

QimLspAssist QIM::lsp_assist(std::string_view content, const FormattingOptions& options) {
    set_error_render_context("<lsp>", content);
    QimLspAssist assist;
    auto tokens = DefaultLexer().tokenize(content);
    if (!tokens.ok()) {
        assist.diagnostics.push_back(std::move(tokens).error());
        return assist;
    }
    ParseOutput parsed = DefaultParser().parse_with_recovery(*tokens);
    if (!parsed.errors.empty()) {
        assist.diagnostics = std::move(parsed.errors);
        return assist;
    }
    // A formatting failure is dropped: assistance has nothing to show then.
    auto formatted = Pipeline().format(parsed.ast, options);
    if (formatted.ok()) assist.formatted = std::move(*formatted);
    return assist;
}

}  // namespace qiml
