#include "pipeline/executor_traits/validate_executor.h"

#include "pipeline/executor_traits/task_failure.h"

namespace qiml {

TaskExecutionResult ValidateExecutor::execute_batch(std::span<const ValidationTask> tasks,
                                                    const ExecutionContext& context) const {
    TaskExecutionResult result;
    ReferenceWalkMemo memo(ReferenceWalkMemo::Use::Batch);
    for (const ValidationTask& task : tasks) {
        Result<bool> outcome = execute_in_batch(task, context, memo);
        if (!outcome.ok()) {
            result.errors.push_back(validation_task_failure(task, outcome.error()));
        } else if (!outcome.value()) {
            result.errors.push_back(validation_task_refusal(task));
        }
    }
    result.success = result.errors.empty();
    return result;
}

Result<bool> ValidateExecutor::execute_in_batch(const ValidationTask& task,
                                                const ExecutionContext& context,
                                                ReferenceWalkMemo&) const {
    return execute_validation(task, context);
}

}  // namespace qiml
