#include "aot/source_imports.h"

#include "aot/compile_text.h"
#include "pipeline/lexer/default_lexer.h"
#include "pipeline/parser/default_parser.h"

namespace qiml::aot {

bool reads_other_files(std::string_view text) {
    // Only the pipeline compiler reads directives; a text it would not take
    // holds none.
    if (!should_use_pipeline_compile(text)) return false;
    auto tokens = DefaultLexer().tokenize(text);
    if (!tokens.ok()) return true;
    const ParseOutput parsed = DefaultParser().parse_with_recovery(*tokens);
    if (!parsed.errors.empty()) return true;
    for (const AstNode& node : parsed.ast) {
        const auto* directive = node.get_if<AstNode::Directive>();
        if (directive != nullptr && (directive->name.view() == "import" || directive->name.view() == "derive")) {
            return true;
        }
    }
    return false;
}

}  // namespace qiml::aot
