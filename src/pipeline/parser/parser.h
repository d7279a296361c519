#pragma once

#include <span>
#include <vector>

#include "error/errors_kept.h"
#include "error/result.h"
#include "pipeline/lexer/token.h"
#include "pipeline/parser/ast_node.h"
#include "pipeline/parser/parse_output.h"
#include "pipeline/tasks/execution_task.h"
#include "pipeline/tasks/parse_task.h"

namespace qiml {

// The parser stage: tokens to statements, and statements to task lists.
class Parser {
public:
    virtual ~Parser() = default;

    // The statements, or the first error when any statement fails.
    virtual Result<std::vector<AstNode>> parse(std::span<const Token> tokens) const = 0;
    // Every good statement and one error per bad one.
    virtual ParseOutput parse_with_recovery(std::span<const Token> tokens) const = 0;
    // The same statements, with the errors `kept` asks for: all, or the first.
    virtual ParseOutput parse_with_recovery(std::span<const Token> tokens, ErrorsKept kept) const;
    virtual std::vector<ParseTask> generate_parse_tasks(std::span<const AstNode> ast) const = 0;
    virtual std::vector<ExecutionTask> generate_execution_tasks(std::span<const AstNode> ast) const = 0;
};

}  // namespace qiml
