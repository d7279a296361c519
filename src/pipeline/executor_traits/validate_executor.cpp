#include "pipeline/executor_traits/validate_executor.h"

#include "pipeline/executor_traits/task_failure.h"

namespace qiml {

TaskExecutionResult ValidateExecutor::execute_batch(std::span<const ValidationTask> tasks,
                                                    const ExecutionContext& context) const {
    return execute_batch(tasks, context, ErrorsKept::All);
}

TaskExecutionResult ValidateExecutor::execute_batch(std::span<const ValidationTask> tasks,
                                                    const ExecutionContext& context, ErrorsKept kept) const {
    TaskExecutionResult result;
    ReferenceWalkMemo memo(ReferenceWalkMemo::Use::Batch);
    for (const ValidationTask& task : tasks) {
        Result<bool> outcome = execute_in_batch(task, context, memo);
        if (outcome.ok() && outcome.value()) continue;
        result.success = false;
        if (kept == ErrorsKept::First && !result.errors.empty()) continue;
        result.errors.push_back(outcome.ok() ? validation_task_refusal(task)
                                             : validation_task_failure(task, outcome.error()));
    }
    return result;
}

Result<bool> ValidateExecutor::execute_in_batch(const ValidationTask& task,
                                                const ExecutionContext& context,
                                                ReferenceWalkMemo&) const {
    return execute_validation(task, context);
}

}  // namespace qiml
