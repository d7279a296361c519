#include "pipeline/tasks/execution_task.h"

namespace qiml {

std::size_t ExecutionTask::line() const {
    return std::visit([](const auto& item) { return item.line; }, variant_);
}

}  // namespace qiml
