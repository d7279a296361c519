#include "pipeline/executor_traits/task_failure.h"

#include <string>
#include <string_view>

namespace qiml {
namespace {

Text prefixed(std::string_view prefix, std::string_view body) {
    std::string message;
    message.reserve(prefix.size() + body.size());
    message.append(prefix).append(body);
    return Text(message);
}

}  // namespace

TaskError parse_task_failure(const ParseTask& task, const QimlError& error) {
    return TaskError{task.line(), prefixed("Parse error: ", error.render_compiler_style()),
                     Text(task.description()), Text(error.debug_string())};
}

TaskError validation_task_failure(const ValidationTask& task, const QimlError& error) {
    return TaskError{task.line(), prefixed("Validation error: ", error.render_compiler_style()),
                     Text(task.description()), Text(error.debug_string())};
}

TaskError validation_task_refusal(const ValidationTask& task) {
    std::string description = task.description();
    return TaskError{task.line(), prefixed("Validation failed: ", description), Text(description),
                     std::nullopt};
}

}  // namespace qiml
