#pragma once

#include <cstdint>
#include <utility>

#include "support/seeded_hash.h"
#include "support/text.h"

namespace qiml {

// A declared field: its type name and whether it was marked optional ("*").
using SchemaFieldSpec = std::pair<Text, bool>;

// A registered @schema.
struct SchemaInfo {
    Text name;
    TextMap<SchemaFieldSpec> fields;
    std::uint64_t line = 0;  // line of the @schema directive
};

}  // namespace qiml
