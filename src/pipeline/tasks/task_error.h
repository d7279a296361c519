#pragma once

#include <cstddef>
#include <optional>

#include "support/text.h"

namespace qiml {

// One failed task of a batch.
struct TaskError {
    std::size_t line;             // the failed task's line
    Text message;                 // composed by the executor
    Text task_description;        // the failed task's description
    std::optional<Text> qiml_error;  // debug text of the error that failed it, if any

    friend bool operator==(const TaskError&, const TaskError&) = default;
};

}  // namespace qiml
