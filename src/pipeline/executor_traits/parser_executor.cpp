#include "pipeline/executor_traits/parser_executor.h"

#include "pipeline/executor_traits/task_failure.h"

namespace qiml {

TaskExecutionResult ParserExecutor::execute_batch(std::span<const ParseTask> tasks,
                                                  std::pmr::memory_resource& arena,
                                                  ExecutionContext& context) const {
    return execute_batch(tasks, arena, context, ErrorsKept::All);
}

TaskExecutionResult ParserExecutor::execute_batch(std::span<const ParseTask> tasks,
                                                  std::pmr::memory_resource& arena, ExecutionContext& context,
                                                  ErrorsKept kept) const {
    TaskExecutionResult result;
    for (const ParseTask& task : tasks) {
        Status status = execute_parse(task, arena, context);
        if (status.ok()) continue;
        result.success = false;
        if (kept == ErrorsKept::All || result.errors.empty()) {
            result.errors.push_back(parse_task_failure(task, status.error()));
        }
    }
    return result;
}

}  // namespace qiml
