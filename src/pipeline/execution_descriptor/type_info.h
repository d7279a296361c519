#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "support/seeded_hash.h"
#include "support/text.h"

namespace qiml {

// The spec of a schema's marker entry: every schema is also registered as a
// type of its own name with this spec, which is no alias.
inline constexpr std::string_view kSchemaMarker = "schema";

// A registered type: a built-in entry, a @type alias, a schema's own entry
// or a list type used by a schema field.
struct TypeInfo {
    Text name;
    // What the name stands for: the alias target, kSchemaMarker, or the
    // name itself for built-in entries and list types.
    Text spec;
    std::optional<Text> validator;  // never set
    // What an absent field of this type receives from a derived schema.
    std::optional<Text> default_value;
    TextMap<Text> metadata;  // always empty
    std::uint64_t line = 0;  // 0 only for the built-in entries
};

}  // namespace qiml
