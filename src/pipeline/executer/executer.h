#pragma once

#include "error/result.h"
#include "pipeline/execution_descriptor/execution_descriptor.h"

namespace qiml {

// The execution stage: runs the descriptor's execution tasks against the
// value map. On success the context's map holds the final values.
class Executer {
public:
    virtual ~Executer() = default;

    // Success, or the first error (which ends the stage).
    virtual Status execute(ExecutionDescriptor& descriptor) const = 0;
};

}  // namespace qiml
