#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pipeline/execution_descriptor/execution_context.h"
#include "pipeline/parser/ast_node.h"
#include "pipeline/tasks/execution_stats.h"
#include "pipeline/tasks/execution_task.h"
#include "pipeline/tasks/parse_task.h"
#include "pipeline/tasks/validation_task.h"
#include "support/seeded_hash.h"
#include "support/text.h"
#include "support/value_map.h"

namespace qiml {

// The value map of every file already imported during one top-level
// evaluation, by path as written: a file is evaluated once however often it
// is imported anywhere in the tree of nested imports (otherwise a few files
// importing each other's neighbours twice over would multiply the work).
using ImportedValues = std::unordered_map<std::string, ValueMap>;

// Where a nested @import evaluation stands: the files whose evaluation is
// under way around it, outermost first (paths as written in the directives;
// a nested evaluation sees its importer's files plus its own), and the values
// already imported in the whole evaluation.
struct ImportChain {
    std::vector<std::string_view> files;
    ImportedValues* imported = nullptr;
};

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

    // The import chain this evaluation belongs to; it lets an @import refuse
    // a file already being evaluated, and reuse one already imported.
    const ImportChain* import_chain = nullptr;

private:
    ExecutionContext context_;
};

}  // namespace qiml
