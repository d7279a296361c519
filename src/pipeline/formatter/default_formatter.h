#pragma once

#include "pipeline/formatter/formatter.h"

namespace qiml {

// Writes each statement from its parsed form alone: comments and blank lines
// of the source are not statements and do not come back. Never fails.
class DefaultFormatter final : public Formatter {
public:
    Result<std::string> format_document(std::span<const AstNode> nodes,
                                        const FormattingOptions& options) const override;
    Result<std::string> format_range(std::span<const AstNode> nodes, const FormatRange& range,
                                     const FormattingOptions& options) const override;
    Result<std::string> format_node(const AstNode& node, std::size_t indent_level,
                                    const FormattingOptions& options) const override;
    Result<std::string> normalize_comments(std::string_view content,
                                           const FormattingOptions& options) const override;
    Result<std::string> normalize_whitespace(std::string_view content) const override;

    // One statement each, without a final line feed (a split schema spans lines).
    std::string format_assignment(std::string_view key, std::string_view value, std::size_t indent_level,
                                  const FormattingOptions& options) const;
    std::string format_schema(std::string_view args, std::size_t indent_level,
                              const FormattingOptions& options) const;
    std::string format_type_alias(std::string_view args, std::size_t indent_level,
                                  const FormattingOptions& options) const;
    std::string format_directive(std::string_view name, std::string_view args, std::size_t indent_level,
                                 const FormattingOptions& options) const;

    std::string create_indent(std::size_t level, const FormattingOptions& options) const;
    // @import and @derive move to the top of a formatted document.
    bool is_hoistable(const AstNode& node) const;
};

}  // namespace qiml
