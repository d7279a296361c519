#include "pipeline/executer/default_executer.h"

#include <memory>
#include <memory_resource>
#include <string>
#include <type_traits>
#include <utility>

#include "error/render_context.h"
#include "pipeline/mod/pipeline.h"
#include "pipeline/utils/derive_path.h"
#include "pipeline/utils/value_checks.h"
#include "support/frame_size.h"
#include "support/file_io.h"
#include "support/quoted_text.h"

namespace qiml {
namespace {

Text joined_key(std::string_view prefix, std::string_view field) {
    if (prefix.empty()) return Text(field);
    std::string key;
    key.reserve(prefix.size() + 1 + field.size());
    key.append(prefix).append(".").append(field);
    return Text(key);
}

QIML_COLD QimlError import_cycle_error(const ImportChain& chain, std::string_view repeated) {
    std::string path;
    for (std::string_view file : chain.files) path.append(file).append(" -> ");
    path.append(repeated);
    return QimlError(CircularDependency{std::move(path)},
                     ErrorDiagnostics("Circular import",
                                      quoted_in("File ", repeated, " imports itself through the chain"),
                                      "Remove one @import of the loop"));
}

QIML_COLD QimlError import_chain_too_long() {
    return QimlError(NestingDepthExceeded{DefaultExecuter::kMaxImportDepth, "@import chain"});
}

QIML_COLD QimlError import_read_error(std::string_view file_path, std::string message) {
    std::string why = quoted_in("Could not read imported file ", file_path, ": ") + message;
    return QimlError(IoError{std::move(message)},
                     ErrorDiagnostics("I/O operation failed", std::move(why),
                                      "Check file permissions and ensure the path exists"));
}

// The first error of a failed nested evaluation, which renders against the
// imported file unless it names a file of its own.
QIML_COLD QimlError import_failure(std::string_view file_path, std::string_view text, ErrorList& errors) {
    if (errors.empty()) return QimlError(DirectiveError{"import", "Unknown error in imported file"});
    auto origin = std::make_shared<const ErrorOrigin>(std::string(file_path), std::string(text));
    return std::move(errors.front()).with_origin_if_absent(std::move(origin));
}

// The state of a nested evaluation. It is kept on the heap: the frame of
// import_file is repeated once per level of nested imports.
struct NestedEvaluation {
    Pipeline pipeline;
    std::pmr::monotonic_buffer_resource arena;
};

// Adds an imported file's values: with "override" each replaces the current
// value, otherwise a key already present keeps its own. The texts are copied
// (cheaply: they are shared): the imported map is kept for later imports.
void merge_imported_values(const ValueMap& values, bool override_existing, ValueMap& map) {
    for (const auto& [key, value] : values) {
        if (override_existing) {
            map.insert_or_assign(key, value);
        } else {
            map.try_emplace(key, value);
        }
    }
}

}  // namespace

Status DefaultExecuter::execute(ExecutionDescriptor& descriptor) const {
    ExecutionContext& context = descriptor.context_mut();
    ValueMap map = std::move(context.map);
    context.map = ValueMap();
    for (const ExecutionTask& task : descriptor.execution_tasks) {
        Status status = execute_task(task, map, context, descriptor.import_chain);
        if (!status.ok()) return status;
    }
    context.map = std::move(map);
    return {};
}

Status DefaultExecuter::execute_task(const ExecutionTask& task, ValueMap& map,
                                     const ExecutionContext& context,
                                     const ImportChain* import_chain) const {
    return std::visit(
        [&](const auto& t) -> Status {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, ExecutionTask::SetValue>) {
                set_value(map, t.key, t.value);
                return {};
            } else if constexpr (std::is_same_v<T, ExecutionTask::MergeValue>) {
                merge_value(map, t.key, t.value);
                return {};
            } else if constexpr (std::is_same_v<T, ExecutionTask::ApplySchema>) {
                return apply_schema(t.schema_name, t.root_keys, map, context);
            } else if constexpr (std::is_same_v<T, ExecutionTask::ExecuteInheritance>) {
                execute_inheritance(t.derive_path, t.child_key, map, context);
                return {};
            } else if constexpr (std::is_same_v<T, ExecutionTask::ImportFile>) {
                return import_file(t.file_path, t.merge_strategy, map, import_chain);
            } else {
                static_assert(std::is_same_v<T, ExecutionTask::ResolveReference>);
                return resolve_reference(t.source_key, t.target_key, map);
            }
        },
        task.variant());
}

void DefaultExecuter::set_value(ValueMap& map, const Text& key, const Text& value) const {
    map.insert_or_assign(key, value);
}

void DefaultExecuter::merge_value(ValueMap& map, const Text& key, const Text& value) const {
    auto it = map.find(key.view());
    if (it == map.end() || it->second.empty()) {
        map.insert_or_assign(key, value);
        return;
    }
    std::string merged;
    merged.reserve(it->second.size() + 1 + value.size());
    merged.append(it->second.view()).append(" ").append(value.view());
    it->second = Text(merged);
}

Status DefaultExecuter::import_file(std::string_view file_path, std::string_view merge_strategy,
                                    ValueMap& map, const ImportChain* import_chain) const {
    ImportChain chain;
    if (import_chain != nullptr) {
        for (std::string_view open : import_chain->files) {
            if (open == file_path) return import_cycle_error(*import_chain, file_path);
        }
        if (import_chain->files.size() >= kMaxImportDepth) return import_chain_too_long();
        chain.files.reserve(import_chain->files.size() + 1);
        chain.files.assign(import_chain->files.begin(), import_chain->files.end());
        chain.imported = import_chain->imported;
    }
    const bool override_existing = merge_strategy == "override";
    // A file imported before in this evaluation gives the same values again.
    if (chain.imported != nullptr) {
        if (auto known = chain.imported->find(std::string(file_path)); known != chain.imported->end()) {
            merge_imported_values(known->second, override_existing, map);
            return {};
        }
    }

    Result<std::string, FileReadError> read = read_file_utf8(file_path);
    if (!read.ok()) return import_read_error(file_path, std::move(read.error().message));
    const std::string& text = read.value();

    std::unique_ptr<Result<PipelineOutput, ErrorList>> imported;
    {
        // The nested evaluation renders its failures under the imported file.
        ErrorRenderContextGuard guard = push_error_render_context(file_path, text);
        chain.files.push_back(file_path);
        auto nested = std::make_unique<NestedEvaluation>();
        // Built in place on the heap, not in this frame and then moved.
        imported.reset(new Result<PipelineOutput, ErrorList>(
            nested->pipeline.process_in_import_chain(text, nested->arena, chain)));
    }
    if (!imported->ok()) return import_failure(file_path, text, imported->error());

    // An import brings values only; its registries are dropped.
    ValueMap& values = imported->value().map;
    merge_imported_values(values, override_existing, map);
    if (chain.imported != nullptr) chain.imported->emplace(std::string(file_path), std::move(values));
    return {};
}

void DefaultExecuter::execute_inheritance(std::string_view derive_path, std::string_view child_key,
                                          ValueMap& map, const ExecutionContext& context) const {
    pipeline::utils::for_each_derive_schema_name(derive_path, [&](std::string_view schema_name) {
        auto schema = context.schemas.find(schema_name);
        if (schema == context.schemas.end()) return;
        for (const auto& [field, spec] : schema->second.fields) {
            apply_inherited_field_default(child_key, field, spec.first, map, context);
        }
    });
}

void DefaultExecuter::apply_inherited_field_default(std::string_view child_key, std::string_view field,
                                                    std::string_view type_name, ValueMap& map,
                                                    const ExecutionContext& context) const {
    Text key = child_field_key(child_key, field);
    if (map.find(key.view()) != map.end()) return;
    auto type = context.types.find(type_name);
    if (type == context.types.end() || !type->second.default_value) return;
    map.emplace(std::move(key), *type->second.default_value);
}

Status DefaultExecuter::apply_schema(std::string_view schema_name, std::span<const Text> root_keys,
                                     const ValueMap& map, const ExecutionContext& context) const {
    auto schema = context.schemas.find(schema_name);
    if (schema == context.schemas.end()) return schema_not_found_error(schema_name);
    for (const Text& root : root_keys) {
        for (const auto& [field, spec] : schema->second.fields) {
            const Text full_key = build_full_key(root, field);
            Status checked =
                validate_schema_field(schema_name, field, spec.first, spec.second, full_key, map, context);
            if (!checked.ok()) return checked;
        }
    }
    return {};
}

Status DefaultExecuter::validate_schema_field(std::string_view schema_name, std::string_view field,
                                              std::string_view type_name, bool is_optional,
                                              std::string_view full_key, const ValueMap& map,
                                              const ExecutionContext& context) const {
    auto value = map.find(full_key);
    if (value != map.end()) {
        Status checked = pipeline::utils::validate_type_value(value->second, type_name, context);
        if (checked.ok()) return {};
        return schema_field_error(
            schema_name, field, type_name,
            quoted_in("Type mismatch for field ", field, ": ") + checked.error().short_message());
    }
    if (is_optional) return {};
    return schema_field_error(schema_name, field, type_name, quoted_in("Missing required field ", field));
}

Status DefaultExecuter::resolve_reference(const Text& source_key, std::string_view target_key,
                                          ValueMap& map) const {
    auto target = map.find(target_key);
    if (target == map.end()) {
        return QimlError(NotFound{std::string(target_key),
                                  quoted_in("Reference target ", target_key,
                                            quoted_in(" not found when resolving ", source_key))});
    }
    Text value = target->second;
    map.insert_or_assign(source_key, std::move(value));
    return {};
}

Text DefaultExecuter::build_full_key(std::string_view prefix, std::string_view field) {
    return joined_key(prefix, field);
}

Text DefaultExecuter::child_field_key(std::string_view prefix, std::string_view field) {
    return joined_key(prefix, field);
}

QimlError DefaultExecuter::schema_field_error(std::string_view schema_name, std::string_view field,
                                              std::string_view type_name, std::string details) {
    return QimlError(SchemaValidationError{std::string(schema_name), std::string(field),
                                           std::string(type_name), std::move(details)});
}

QimlError DefaultExecuter::schema_not_found_error(std::string_view schema_name) {
    return QimlError(NotFound{std::string(schema_name), "schema registry"},
                     ErrorDiagnostics("Schema not found", quoted_in("Schema ", schema_name, " does not exist"),
                                      "Check your @schema definitions"));
}

}  // namespace qiml
