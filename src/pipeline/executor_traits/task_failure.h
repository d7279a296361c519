#pragma once

#include "error/qiml_error.h"
#include "pipeline/tasks/parse_task.h"
#include "pipeline/tasks/task_error.h"
#include "pipeline/tasks/validation_task.h"

namespace qiml {

// The TaskError of a failed task. The error's rendering is made here, so the
// render context in effect when the task fails is the one used.
TaskError parse_task_failure(const ParseTask& task, const QimlError& error);
TaskError validation_task_failure(const ValidationTask& task, const QimlError& error);
// A check that answered false without an error.
TaskError validation_task_refusal(const ValidationTask& task);

}  // namespace qiml
