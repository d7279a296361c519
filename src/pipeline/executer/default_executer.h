#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "pipeline/execution_descriptor/execution_descriptor.h"
#include "pipeline/executer/executer.h"

namespace qiml {

// Stateless. The value map is taken out of the context for the run and put
// back on success; the handlers write only that map and read the registries.
class DefaultExecuter final : public Executer {
public:
    Status execute(ExecutionDescriptor& descriptor) const override;

    // `import_chain` names the files whose evaluation is under way around
    // this one (null for a top-level evaluation).
    Status execute_task(const ExecutionTask& task, ValueMap& map, const ExecutionContext& context,
                        const ImportChain* import_chain = nullptr) const;

    void set_value(ValueMap& map, const Text& key, const Text& value) const;
    // The old and the new value joined by a blank when the old one is not empty.
    void merge_value(ValueMap& map, const Text& key, const Text& value) const;
    // Evaluates the file completely on its own and adds its values: with
    // "override" replacing, with any other strategy only for absent keys.
    Status import_file(std::string_view file_path, std::string_view merge_strategy, ValueMap& map,
                       const ImportChain* import_chain = nullptr) const;
    // Gives absent fields of the schemas named after "::" their type's default.
    void execute_inheritance(std::string_view derive_path, std::string_view child_key, ValueMap& map,
                             const ExecutionContext& context) const;
    void apply_inherited_field_default(std::string_view child_key, std::string_view field,
                                       std::string_view type_name, ValueMap& map,
                                       const ExecutionContext& context) const;
    Status apply_schema(std::string_view schema_name, std::span<const Text> root_keys,
                        const ValueMap& map, const ExecutionContext& context) const;
    Status validate_schema_field(std::string_view schema_name, std::string_view field,
                                 std::string_view type_name, bool is_optional, std::string_view full_key,
                                 const ValueMap& map, const ExecutionContext& context) const;
    Status resolve_reference(const Text& source_key, std::string_view target_key, ValueMap& map) const;

    // "<prefix>.<field>", or the field alone for an empty prefix.
    static Text build_full_key(std::string_view prefix, std::string_view field);
    static Text child_field_key(std::string_view prefix, std::string_view field);
    static QimlError schema_field_error(std::string_view schema_name, std::string_view field,
                                       std::string_view type_name, std::string details);
    static QimlError schema_not_found_error(std::string_view schema_name);

    // Imports nested deeper than this fail: each level is a whole evaluation
    // on the stack (about 1.2 KiB of it), and the chain must leave the
    // deepest file's own nesting, and the caller, room in a 256 KiB thread
    // stack.
    static constexpr std::size_t kMaxImportDepth = 16;
};

}  // namespace qiml
