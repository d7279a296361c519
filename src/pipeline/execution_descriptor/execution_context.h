#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pipeline/execution_descriptor/command_info.h"
#include "pipeline/execution_descriptor/derive_read.h"
#include "pipeline/execution_descriptor/key_line_record.h"
#include "pipeline/execution_descriptor/schema_info.h"
#include "pipeline/execution_descriptor/type_info.h"
#include "support/seeded_hash.h"
#include "support/text.h"
#include "support/value_map.h"

namespace qiml {

// The working state of one evaluation. Keys, values and names are Text:
// immutable and cheap to copy (inline or reference counted), so entries are
// shared, never deep-copied. No map here has a defined iteration order.
class ExecutionContext {
public:
    // A context holding no values or schemas, the five built-in type
    // entries, and the scope stack "root".
    explicit ExecutionContext(Text source);

    // Registers "i32", "f64", "bool", "string" and "color" with their
    // defaults (line 0), replacing entries of those names.
    void register_builtin_type_defaults();

    // The last value and line set for a key win. Values are not scoped.
    void set_value(Text key, Text value, std::uint64_t line);

    // A later registration of a name replaces the earlier entry, built-in
    // entries included; a replaced schema's fields are dropped, not merged.
    void register_type(TypeInfo type_def);
    void register_schema(SchemaInfo schema);

    void push_scope(Text scope_name);
    // Never removes the bottom entry "root".
    void pop_scope();

    // The files already read for @derive, compared as exact text.
    void record_import(Text file_path);
    bool is_imported(std::string_view file_path) const;

    // The registered default of exactly this type name (no alias is
    // followed), borrowed from the registry: valid until the entry changes.
    std::optional<std::string_view> default_value_for_type(std::string_view type_name) const;

    Text source;
    ValueMap map;
    TextMap<SchemaInfo> schemas;
    TextMap<TypeInfo> types;
    TextMap<CommandInfo> commands;  // stays empty
    KeyLineRecord key_line_map;
    std::vector<Text> scope_stack;
    TextSet visited_keys;  // stays empty
    TextSet imported_files;
    TextMap<DeriveRead> derive_reads;
};

}  // namespace qiml
