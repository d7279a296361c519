#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>

#include "pipeline/parser/value_node.h"
#include "support/text.h"
#include "support/variant_access.h"

namespace qiml {

// One statement. Every text is owned by the tree (copied out of the tokens).
class AstNode : public VariantAccess<AstNode> {
public:
    struct Assignment {
        Text key;
        ValueNode value;
        std::size_t line = 0;  // the line of the key's first token

        friend bool operator==(const Assignment&, const Assignment&) = default;
    };
    struct Directive {
        Text name;  // without the "@"
        Text args;  // trimmed
        std::optional<ValueNode> body;  // the parser always leaves it absent
        std::size_t line = 0;  // the line of the "@"

        friend bool operator==(const Directive&, const Directive&) = default;
    };
    using Variant = std::variant<Assignment, Directive>;

    AstNode(Assignment assignment) : variant_(std::move(assignment)) {}
    AstNode(Directive directive) : variant_(std::move(directive)) {}

    const Variant& variant() const { return variant_; }

    std::size_t line() const;

    friend bool operator==(const AstNode&, const AstNode&) = default;

private:
    Variant variant_;
};

}  // namespace qiml
