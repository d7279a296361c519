#pragma once

#include <vector>

#include "error/qiml_error.h"
#include "pipeline/parser/ast_node.h"

namespace qiml {

// The statements of a text together with every parse error, in the order met.
struct ParseOutput {
    std::vector<AstNode> ast;
    ErrorList errors;
};

}  // namespace qiml
