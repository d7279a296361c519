#include "pipeline/executor_traits/default_validate_executor.h"

#include <sys/stat.h>

#include <string>
#include <type_traits>
#include <utility>

#include "pipeline/utils/derive_path.h"
#include "pipeline/utils/value_checks.h"
#include "support/file_io.h"
#include "support/quoted_text.h"
#include "types_qim/list.h"

namespace qiml {
namespace {

// The text form of an item without building one for a literal.
std::string_view item_text(const ValueNode& item, std::string& scratch) {
    if (const auto* literal = item.get_if<ValueNode::Literal>()) return literal->text.view();
    scratch.clear();
    item.append_to(scratch);
    return scratch;
}

// Whether an inferred element type stops short of naming a type for the
// items: the inference calls mixed items "any", lists of those "list" and
// objects "object", and lists of lists nest these inside "list<...>".
bool names_no_item_type(std::string_view element_type) {
    const std::string_view innermost = types_qim::ListType::innermost_element_type(element_type);
    return innermost == "any" || innermost == "list" || innermost == "object";
}

}  // namespace

Result<bool> DefaultValidateExecutor::execute_validation(const ValidationTask& task,
                                                         const ExecutionContext& context) const {
    ReferenceWalkMemo memo;
    return run(task, context, memo);
}

Result<bool> DefaultValidateExecutor::execute_in_batch(const ValidationTask& task,
                                                       const ExecutionContext& context,
                                                       ReferenceWalkMemo& memo) const {
    return run(task, context, memo);
}

Result<bool> DefaultValidateExecutor::run(const ValidationTask& task, const ExecutionContext& context,
                                          ReferenceWalkMemo& memo) const {
    return std::visit(
        [&](const auto& t) -> Result<bool> {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, ValidationTask::CheckTypeMatch>) {
                return validate_type_match(t.key, t.value, t.type_name, context);
            } else if constexpr (std::is_same_v<T, ValidationTask::VerifySchemaExists>) {
                return verify_schema_exists(t.schema_name, context);
            } else if constexpr (std::is_same_v<T, ValidationTask::VerifyFileExists>) {
                return verify_file_exists(t.path);
            } else if constexpr (std::is_same_v<T, ValidationTask::ValidateAgainstSchema>) {
                return validate_against_schema(t.schema_name, t.key, t.value, context);
            } else if constexpr (std::is_same_v<T, ValidationTask::CheckSchemaCompleteness>) {
                return check_schema_completeness(t.schema_name, t.missing_fields);
            } else if constexpr (std::is_same_v<T, ValidationTask::CheckNoCircularReference>) {
                return circular_reference(t.key, context, memo);
            } else if constexpr (std::is_same_v<T, ValidationTask::CheckDeriveCompleteness>) {
                return check_derive_completeness(t.derive_path, t.current_key, context);
            } else if constexpr (std::is_same_v<T, ValidationTask::ValidateListElements>) {
                if (!t.items) return validate_list_elements(t.key, {}, t.element_type, context);
                return validate_list_elements(t.key, *t.items, t.element_type, context);
            } else {
                static_assert(std::is_same_v<T, ValidationTask::ValidateObjectStructure>);
                if (!t.pairs) return validate_object_structure(t.key, {});
                return validate_object_structure(t.key, *t.pairs);
            }
        },
        task.variant());
}

bool DefaultValidateExecutor::is_builtin_type(std::string_view type_name) {
    return type_name == "string" || type_name == "i32" || type_name == "f64" || type_name == "bool" ||
           type_name == "color";
}

bool DefaultValidateExecutor::type_exists(const ExecutionContext& context,
                                          std::string_view type_name) const {
    return context.types.find(type_name) != context.types.end() || is_builtin_type(type_name);
}

Status DefaultValidateExecutor::validate_type_value(std::string_view value, std::string_view type_name,
                                                    const ExecutionContext& context) const {
    return pipeline::utils::validate_type_value(value, type_name, context);
}

Result<bool> DefaultValidateExecutor::validate_type_match(std::string_view key, std::string_view value,
                                                          std::string_view type_name,
                                                          const ExecutionContext& context) const {
    if (!type_exists(context, type_name)) {
        return QimlError(InvalidType{std::string(type_name), quoted_in("Type not found in registry for key ", key),
                                     std::string(value)},
                         ErrorDiagnostics("Unknown type", quoted_in("Type ", type_name, " is not registered"),
                                          "Register the type using @type directive"));
    }
    Status checked = validate_type_value(value, type_name, context);
    if (checked.ok()) return true;
    return QimlError(
        InvalidType{std::string(type_name), quoted_in("Validation failed for key ", key), std::string(value)},
        ErrorDiagnostics("Type validation failed", checked.error().render_compiler_style(),
                         quoted_in("Ensure ", value, quoted_in(" conforms to type ", type_name))));
}

Result<bool> DefaultValidateExecutor::verify_schema_exists(std::string_view schema_name,
                                                           const ExecutionContext& context) const {
    if (context.schemas.find(schema_name) != context.schemas.end()) return true;
    return QimlError(NotFound{std::string(schema_name), "Schema not found in registry"},
                     ErrorDiagnostics("Schema not defined",
                                      quoted_in("Schema ", schema_name, " referenced but not defined"),
                                      "Define it using @schema directive"));
}

Result<bool> DefaultValidateExecutor::verify_file_exists(std::string_view path) const {
    // A path the system cannot take (an embedded NUL) names nothing.
    if (unusable_path_reason(path).empty()) {
        struct stat info;
        if (::stat(std::string(path).c_str(), &info) == 0) return true;
    }
    return QimlError(IoError{quoted_in("Imported file ", path, " not found")},
                     ErrorDiagnostics("File missing", quoted_in("The file ", path, " does not exist."),
                                      "Check the file path in your import directive."));
}

Result<bool> DefaultValidateExecutor::validate_against_schema(std::string_view schema_name,
                                                              std::string_view key, std::string_view value,
                                                              const ExecutionContext& context) const {
    auto schema = context.schemas.find(schema_name);
    if (schema == context.schemas.end()) {
        return QimlError(SchemaValidationError{std::string(schema_name), std::string(key), "schema",
                                               quoted_in("Schema ", schema_name, " not found")});
    }
    Status checked = pipeline::utils::validate_inline_object_against_schema(value, schema->second, context);
    if (checked.ok()) return true;
    return QimlError(SchemaValidationError{std::string(schema_name), std::string(key), "schema",
                                           checked.error().render_compiler_style()});
}

Result<bool> DefaultValidateExecutor::check_schema_completeness(std::string_view schema_name,
                                                                std::span<const Text> missing_fields) const {
    if (missing_fields.empty()) return true;
    std::string joined;
    for (const Text& field : missing_fields) {
        if (!joined.empty()) joined.append(", ");
        joined.append(field.view());
    }
    std::string details = "Schema incomplete: missing required fields: " + joined;
    return QimlError(SchemaValidationError{std::string(schema_name), std::move(joined), "required",
                                           std::move(details)});
}

Result<bool> DefaultValidateExecutor::check_no_circular_reference(std::string_view key,
                                                                  const ExecutionContext& context) const {
    ReferenceWalkMemo memo;
    return circular_reference(key, context, memo);
}

Result<bool> DefaultValidateExecutor::circular_reference(std::string_view key, const ExecutionContext& context,
                                                         ReferenceWalkMemo& memo) const {
    std::optional<std::string_view> repeated = memo.repeated_key(key, context.map);
    if (!repeated) return true;
    std::string path(key);
    path.append(" -> ").append(context.map.find(*repeated)->second.view());
    return QimlError(CircularDependency{std::move(path)},
                     ErrorDiagnostics("Circular reference detected",
                                      quoted_in("Key ", key, " references itself directly or indirectly"),
                                      "Break the reference loop"));
}

std::vector<std::string_view> DefaultValidateExecutor::derive_schema_names(std::string_view derive_path) {
    std::vector<std::string_view> names;
    pipeline::utils::for_each_derive_schema_name(derive_path,
                                                 [&](std::string_view name) { names.push_back(name); });
    return names;
}

std::string DefaultValidateExecutor::derived_required_key(std::string_view current_key, std::string_view field) {
    if (current_key.empty()) return std::string(field);
    std::string key(current_key);
    key += '.';
    key.append(field);
    return key;
}

Result<bool> DefaultValidateExecutor::check_derive_completeness(std::string_view derive_path,
                                                                std::string_view current_key,
                                                                const ExecutionContext& context) const {
    if (derive_path.find(pipeline::utils::kPathSeparator) == std::string_view::npos) return true;
    for (std::string_view schema_name : derive_schema_names(derive_path)) {
        Status complete = ensure_derived_schema_complete(schema_name, current_key, context);
        if (!complete.ok()) return std::move(complete).error();
    }
    return true;
}

Status DefaultValidateExecutor::ensure_derived_schema_complete(std::string_view schema_name,
                                                               std::string_view current_key,
                                                               const ExecutionContext& context) const {
    auto schema = context.schemas.find(schema_name);
    if (schema == context.schemas.end()) {
        return QimlError(NotFound{std::string(schema_name), "schema derivation"},
                         ErrorDiagnostics("Schema not defined",
                                          quoted_in("Schema ", schema_name, " referenced in derive chain but not defined"),
                                          "Ensure the file being derived from defines this schema"));
    }
    for (const auto& [field, spec] : schema->second.fields) {
        if (spec.second) continue;
        const std::string key = derived_required_key(current_key, field.view());
        if (context.map.find(std::string_view(key)) != context.map.end()) continue;
        return QimlError(
            SchemaValidationError{std::string(schema_name), field.str(), spec.first.str(),
                                  quoted_in("Missing required field ", field.view(),
                                            quoted_in(" from derived schema ", schema_name))},
            ErrorDiagnostics("Incomplete derivation", "Derived object missing required field: " + field.str(),
                             "Add the field to satisfy the derived schema"));
    }
    return {};
}

Result<bool> DefaultValidateExecutor::validate_list_elements(std::string_view key,
                                                             std::span<const ValueNode> items,
                                                             std::string_view element_type,
                                                             const ExecutionContext& context) const {
    if (names_no_item_type(element_type)) return true;
    std::string scratch;
    for (const ValueNode& item : items) {
        const std::string_view text = item_text(item, scratch);
        Status checked = validate_type_value(text, element_type, context);
        if (checked.ok()) continue;
        return QimlError(
            InvalidType{std::string(element_type), quoted_in("List element invalid in ", key), std::string(text)},
            ErrorDiagnostics("List element validation failed", checked.error().render_compiler_style(),
                             quoted_in("All elements in list must be of type ", element_type)));
    }
    return true;
}

Result<bool> DefaultValidateExecutor::validate_object_structure(
    std::string_view key, std::span<const std::pair<Text, ValueNode>> pairs) const {
    if (!pairs.empty()) return true;
    return QimlError(InvalidValue{quoted_in("Empty object for key ", key), "non-empty object"});
}

}  // namespace qiml
