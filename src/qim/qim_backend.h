#pragma once

#include <utility>
#include <variant>

#include "aot/mapped_qim.h"
#include "pipeline/pipeline_output.h"
#include "qim/key_index.h"

namespace qiml {

// What a document reads from: the maps of an evaluation, or the mapping of a
// compiled cache file (no registries, pairs in stored order, repeats kept).
struct QimBackend {
    struct Dynamic {
        // Spelled out: clang 14 builds no aggregate from parentheses, which
        // the in-place construction below would need.
        explicit Dynamic(PipelineOutput evaluated) : output(std::move(evaluated)) {}
        PipelineOutput output;
        KeyIndex index;  // over output.map, whose pairs stay put when moved
    };
    struct Mapped {
        aot::MappedQim mapped;
    };

    // Built in place: no variant is moved on the way into a document.
    explicit QimBackend(PipelineOutput output) : variant(std::in_place_type<Dynamic>, std::move(output)) {
        auto& dynamic = std::get<Dynamic>(variant);
        dynamic.index = KeyIndex(dynamic.output.map);
    }
    explicit QimBackend(aot::MappedQim mapped) : variant(std::in_place_type<Mapped>, Mapped{std::move(mapped)}) {}

    std::variant<Dynamic, Mapped> variant;
};

}  // namespace qiml
