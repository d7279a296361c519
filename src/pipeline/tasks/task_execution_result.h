#pragma once

#include <vector>

#include "pipeline/tasks/execution_stats.h"
#include "pipeline/tasks/task_error.h"

namespace qiml {

// The report of one batch of tasks; `errors` in task order.
struct TaskExecutionResult {
    bool success = true;
    std::vector<TaskError> errors;
    ExecutionStats stats;
};

}  // namespace qiml
