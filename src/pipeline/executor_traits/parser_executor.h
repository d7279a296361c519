#pragma once

#include <memory_resource>
#include <span>

#include "error/errors_kept.h"
#include "error/result.h"
#include "pipeline/execution_descriptor/execution_context.h"
#include "pipeline/tasks/parse_task.h"
#include "pipeline/tasks/task_execution_result.h"

namespace qiml {

// The parse-task stage: fills the context with values, types and schemas.
class ParserExecutor {
public:
    virtual ~ParserExecutor() = default;

    // Runs one task. `arena` lives as long as the evaluation and holds what
    // the task must keep for it (the texts of derived files).
    virtual Status execute_parse(const ParseTask& task, std::pmr::memory_resource& arena,
                                 ExecutionContext& context) const = 0;

    // Runs every task in order through execute_parse; a failure never stops
    // the batch and nothing earlier tasks did is undone. Each failure becomes
    // a TaskError "Parse error: <rendering>", rendered as the task fails.
    virtual TaskExecutionResult execute_batch(std::span<const ParseTask> tasks,
                                              std::pmr::memory_resource& arena,
                                              ExecutionContext& context) const;
    // The same run, keeping the TaskErrors `kept` asks for: with the first
    // alone, no later failure is rendered, and `success` still tells whether
    // any task failed.
    virtual TaskExecutionResult execute_batch(std::span<const ParseTask> tasks,
                                              std::pmr::memory_resource& arena, ExecutionContext& context,
                                              ErrorsKept kept) const;
};

}  // namespace qiml
