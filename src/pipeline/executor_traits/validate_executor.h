#pragma once

#include <span>

#include "error/errors_kept.h"
#include "error/result.h"
#include "pipeline/execution_descriptor/execution_context.h"
#include "pipeline/executor_traits/reference_walk_memo.h"
#include "pipeline/tasks/task_execution_result.h"
#include "pipeline/tasks/validation_task.h"

namespace qiml {

// The validation-task stage: checks against the context, which it never changes.
class ValidateExecutor {
public:
    virtual ~ValidateExecutor() = default;

    // True when the check passed; false or an error when it did not.
    virtual Result<bool> execute_validation(const ValidationTask& task,
                                            const ExecutionContext& context) const = 0;

    // Runs every task in order; a failed check never stops the batch. An
    // error becomes a TaskError "Validation error: <rendering>" (rendered as
    // the check fails), a false answer "Validation failed: <description>".
    virtual TaskExecutionResult execute_batch(std::span<const ValidationTask> tasks,
                                              const ExecutionContext& context) const;
    // The same run, keeping the TaskErrors `kept` asks for: with the first
    // alone, no later failure is rendered, and `success` still tells whether
    // any check failed.
    virtual TaskExecutionResult execute_batch(std::span<const ValidationTask> tasks,
                                              const ExecutionContext& context, ErrorsKept kept) const;

protected:
    // One task of a batch. `memo` lives for the batch, over a context that
    // does not change meanwhile, so an implementation may share the work of
    // its tasks through it; by default the task runs on its own.
    virtual Result<bool> execute_in_batch(const ValidationTask& task, const ExecutionContext& context,
                                          ReferenceWalkMemo& memo) const;
};

}  // namespace qiml
