#include "pipeline/execution_descriptor/execution_context.h"

#include <utility>

#include "pipeline/execution_descriptor/pipeline_maps.h"

namespace qiml {

ExecutionContext::ExecutionContext(Text source_name)
    : source(std::move(source_name)),
      map(),
      schemas(new_pipeline_map<SchemaInfo>()),
      types(new_pipeline_map<TypeInfo>()),
      commands(new_pipeline_map<CommandInfo>()),
      key_line_map() {
    scope_stack.emplace_back("root");
    register_builtin_type_defaults();
}

void ExecutionContext::register_builtin_type_defaults() {
    struct Builtin {
        std::string_view name;
        std::string_view default_value;
    };
    static constexpr Builtin kBuiltins[] = {
        {"i32", "0"}, {"f64", "0"}, {"bool", "false"}, {"string", "\"\""}, {"color", "#000000"},
    };
    for (const Builtin& builtin : kBuiltins) {
        TypeInfo info;
        info.name = Text(builtin.name);
        info.spec = info.name;
        info.default_value = Text(builtin.default_value);
        info.metadata = new_pipeline_map<Text>();
        info.line = 0;
        register_type(std::move(info));
    }
}

void ExecutionContext::set_value(Text key, Text value, std::uint64_t line) {
    key_line_map.record(key, line);  // a Text copy is cheap
    map.insert_or_assign(std::move(key), std::move(value));
}

void ExecutionContext::register_type(TypeInfo type_def) {
    Text name = type_def.name;
    types.insert_or_assign(std::move(name), std::move(type_def));
}

void ExecutionContext::register_schema(SchemaInfo schema) {
    Text name = schema.name;
    schemas.insert_or_assign(std::move(name), std::move(schema));
}

void ExecutionContext::push_scope(Text scope_name) { scope_stack.push_back(std::move(scope_name)); }

void ExecutionContext::pop_scope() {
    if (scope_stack.size() >= 2) scope_stack.pop_back();
}

void ExecutionContext::record_import(Text file_path) { imported_files.insert(std::move(file_path)); }

bool ExecutionContext::is_imported(std::string_view file_path) const {
    return imported_files.find(file_path) != imported_files.end();
}

std::optional<std::string_view> ExecutionContext::default_value_for_type(std::string_view type_name) const {
    auto it = types.find(type_name);
    if (it == types.end() || !it->second.default_value) return std::nullopt;
    return it->second.default_value->view();
}

}  // namespace qiml
