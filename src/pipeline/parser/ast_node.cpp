#include "pipeline/parser/ast_node.h"

namespace qiml {

std::size_t AstNode::line() const {
    return std::visit([](const auto& item) { return item.line; }, variant_);
}

}  // namespace qiml
