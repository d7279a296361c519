#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pipeline/execution_descriptor/execution_context.h"
#include "pipeline/parser/ast_node.h"
#include "pipeline/tasks/execution_stats.h"
#include "pipeline/tasks/execution_task.h"
#include "pipeline/tasks/parse_task.h"
#include "pipeline/tasks/validation_task.h"
#include "support/text.h"

namespace qiml {

// The files whose evaluation is under way in a chain of nested @import
// evaluations, outermost first (paths as written in the directives). A
// nested evaluation sees its importer's chain plus its own file.
using ImportChain = std::vector<std::string_view>;

// One evaluation's syntax tree, task lists and context, carried from stage
// to stage. Only `context` and `execution_tasks` are read once filled; the
// other fields are records of what ran.
class ExecutionDescriptor {
public:
    ExecutionDescriptor(std::vector<AstNode> parsed_outputs, Text source);

    void add_parse_tasks(std::vector<ParseTask> tasks);
    void add_validation_tasks(std::vector<ValidationTask> tasks);
    void add_execution_tasks(std::vector<ExecutionTask> tasks);

    const ExecutionContext& context() const { return context_; }
    ExecutionContext& context_mut() { return context_; }

    std::vector<std::uint64_t> line_numbers;
    std::vector<AstNode> parsed_outputs;
    std::vector<ParseTask> parse_tasks;
    std::vector<ValidationTask> validation_tasks;
    std::vector<ExecutionTask> execution_tasks;
    ExecutionStats stats;

    // The import chain this evaluation belongs to (null for a top-level
    // one); it lets an @import refuse a file already being evaluated.
    const ImportChain* import_chain = nullptr;

private:
    ExecutionContext context_;
};

}  // namespace qiml
