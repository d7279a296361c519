#pragma once

#include "support/seeded_hash.h"

namespace qiml {

// Every map of an evaluation is keyed afresh when it is made, so that no
// output can come to depend on an iteration order. TextMap already draws a
// new hashing key on construction; these name the places that make one.

// The maps of the execution context: values, registries, key lines, and the
// metadata of the built-in type entries.
template <class V>
TextMap<V> new_pipeline_map() {
    return TextMap<V>();
}

// The maps made outside the context: those of an empty pipeline output, the
// fields of a schema and the metadata of registered types.
template <class V>
TextMap<V> new_pipeline_hash_map() {
    return TextMap<V>();
}

}  // namespace qiml
