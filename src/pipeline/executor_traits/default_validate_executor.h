#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/executor_traits/validate_executor.h"
#include "pipeline/parser/value_node.h"

namespace qiml {

// Stateless; every check reads the context (or the file system) only and
// answers true or fails with one error.
class DefaultValidateExecutor final : public ValidateExecutor {
public:
    Result<bool> execute_validation(const ValidationTask& task,
                                    const ExecutionContext& context) const override;

    // The type must be registered or primitive; then the value must be valid for it.
    Result<bool> validate_type_match(std::string_view key, std::string_view value,
                                     std::string_view type_name, const ExecutionContext& context) const;
    Result<bool> verify_schema_exists(std::string_view schema_name, const ExecutionContext& context) const;
    // Something exists at the path as written (a directory counts).
    Result<bool> verify_file_exists(std::string_view path) const;
    Result<bool> validate_against_schema(std::string_view schema_name, std::string_view key,
                                         std::string_view value, const ExecutionContext& context) const;
    Result<bool> check_schema_completeness(std::string_view schema_name,
                                           std::span<const Text> missing_fields) const;
    // No chain of values naming keys returns to a key it passed.
    Result<bool> check_no_circular_reference(std::string_view key, const ExecutionContext& context) const;
    // The required fields of each schema named after "::" are keys of the document.
    Result<bool> check_derive_completeness(std::string_view derive_path, std::string_view current_key,
                                           const ExecutionContext& context) const;
    // Each item's text form is valid for the element type; "any", "list" and
    // "object", also inside "list<...>" at any depth, pass without a look.
    Result<bool> validate_list_elements(std::string_view key, std::span<const ValueNode> items,
                                        std::string_view element_type,
                                        const ExecutionContext& context) const;
    Result<bool> validate_object_structure(std::string_view key,
                                           std::span<const std::pair<Text, ValueNode>> pairs) const;

    bool type_exists(const ExecutionContext& context, std::string_view type_name) const;
    static bool is_builtin_type(std::string_view type_name);
    Status validate_type_value(std::string_view value, std::string_view type_name,
                               const ExecutionContext& context) const;
    // The schema names of a derive path: its parts after the file path.
    static std::vector<std::string_view> derive_schema_names(std::string_view derive_path);
    static std::string derived_required_key(std::string_view current_key, std::string_view field);
    Status ensure_derived_schema_complete(std::string_view schema_name, std::string_view current_key,
                                          const ExecutionContext& context) const;

protected:
    Result<bool> execute_in_batch(const ValidationTask& task, const ExecutionContext& context,
                                  ReferenceWalkMemo& memo) const override;

private:
    Result<bool> run(const ValidationTask& task, const ExecutionContext& context,
                     ReferenceWalkMemo& memo) const;
    Result<bool> circular_reference(std::string_view key, const ExecutionContext& context,
                                    ReferenceWalkMemo& memo) const;
};

}  // namespace qiml
