#pragma once

#include <utility>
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

    // Built in place: no variant is moved on the way into a document.
    explicit QimBackend(PipelineOutput output) : variant(std::in_place_type<Dynamic>, Dynamic{std::move(output)}) {}
    explicit QimBackend(aot::MappedQim mapped) : variant(std::in_place_type<Mapped>, Mapped{std::move(mapped)}) {}

    std::variant<Dynamic, Mapped> variant;
};

}  // namespace qiml
