#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "error/result.h"
#include "pipeline/formatter/formatting_options.h"
#include "pipeline/parser/ast_node.h"

namespace qiml {

// The pipeline's formatter stage: statements back to canonical QIML text.
class Formatter {
public:
    virtual ~Formatter() = default;

    virtual Result<std::string> format_document(std::span<const AstNode> nodes,
                                                const FormattingOptions& options) const = 0;
    virtual Result<std::string> format_range(std::span<const AstNode> nodes, const FormatRange& range,
                                             const FormattingOptions& options) const = 0;
    virtual Result<std::string> format_node(const AstNode& node, std::size_t indent_level,
                                            const FormattingOptions& options) const = 0;
    virtual Result<std::string> normalize_comments(std::string_view content,
                                                   const FormattingOptions& options) const = 0;
    virtual Result<std::string> normalize_whitespace(std::string_view content) const = 0;
};

}  // namespace qiml
