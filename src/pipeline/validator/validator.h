#pragma once

#include <span>
#include <vector>

#include "error/result.h"
#include "pipeline/parser/ast_node.h"
#include "pipeline/tasks/validation_task.h"

namespace qiml {

// The validator stage: a syntax check of the statements, then the validation
// tasks of the tree.
class Validator {
public:
    virtual ~Validator() = default;

    // The tasks of every statement in order, or the first error (then no task at all).
    virtual Result<std::vector<ValidationTask>> validate(std::span<const AstNode> ast) const = 0;
    // The first statement with an empty key or directive name is an error.
    virtual Status check_syntax(std::span<const AstNode> ast) const = 0;
};

}  // namespace qiml
