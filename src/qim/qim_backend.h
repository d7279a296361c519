#pragma once

#include <variant>

#include "aot/mapped_qim.h"
#include "pipeline/pipeline_output.h"

namespace qiml {

// What a document reads from: the maps of an evaluation, or the mapping of a
// compiled cache file (no registries, pairs in stored order, repeats kept).
struct QimBackend {
    struct Dynamic {
        PipelineOutput output;
    };
    struct Mapped {
        aot::MappedQim mapped;
    };

    std::variant<Dynamic, Mapped> variant;
};

}  // namespace qiml
