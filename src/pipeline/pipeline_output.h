#pragma once

#include "pipeline/execution_descriptor/schema_info.h"
#include "pipeline/execution_descriptor/type_info.h"
#include "support/seeded_hash.h"
#include "support/text.h"
#include "support/value_map.h"

namespace qiml {

// An evaluated document: its values, schema registry and type registry. The
// maps are moved out of the evaluation's context at its end. A default-made
// output (three empty maps, no built-in type entries) stands for a new, empty
// document.
struct PipelineOutput {
    ValueMap map;
    TextMap<SchemaInfo> schemas;
    TextMap<TypeInfo> types;
};

}  // namespace qiml
