// Any registry and any values: the value checks and the registry checks end
// in success or errors, never a crash, hang or out-of-bounds read; and the
// checkers that remember how alias chains end agree with the plain walks.
//
// Input, one statement per line:
//   "T<name>=<spec>"                      a type entry (spec "schema" allowed)
//   "S<name>|<field>:<type>,<field>*:<type>"  a schema and its own type entry
//   "K<key>=<value>"                      a key of the document
//   "V<type>|<value>"                     a value to check against a type
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/execution_descriptor/execution_context.h"
#include "pipeline/registry_checks.h"
#include "pipeline/utils/value_checks.h"

namespace {

using namespace qiml;

std::pair<std::string_view, std::string_view> cut(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return {text, {}};
    return {text.substr(0, at), text.substr(at + 1)};
}

void add_schema(ExecutionContext& context, std::string_view name, std::string_view fields) {
    SchemaInfo schema;
    schema.name = Text(name);
    schema.line = 1;
    while (!fields.empty()) {
        auto [piece, rest] = cut(fields, ',');
        fields = rest;
        auto [field, type_name] = cut(piece, ':');
        const bool optional = field.ends_with('*');
        if (optional) field.remove_suffix(1);
        schema.fields.insert_or_assign(Text(field), SchemaFieldSpec{Text(type_name), optional});
        if (rest.empty()) break;
    }
    context.register_schema(std::move(schema));
    TypeInfo marker;
    marker.name = Text(name);
    marker.spec = Text("schema");
    marker.line = 1;
    context.register_type(std::move(marker));
}

std::string outcome(const Status& status) { return status.ok() ? std::string("ok") : status.error().short_message(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ExecutionContext context("inline");
    std::vector<std::pair<std::string_view, std::string_view>> values;
    std::vector<std::string_view> names;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        auto [line, rest] = cut(input, '\n');
        input = rest;
        if (line.empty()) continue;
        const std::string_view body = line.substr(1);
        switch (line.front()) {
            case 'T': {
                auto [name, spec] = cut(body, '=');
                TypeInfo info;
                info.name = Text(name);
                info.spec = Text(spec);
                info.line = 1;
                context.register_type(std::move(info));
                names.push_back(name);
                names.push_back(spec);
                break;
            }
            case 'S': {
                auto [name, fields] = cut(body, '|');
                add_schema(context, name, fields);
                names.push_back(name);
                break;
            }
            case 'K': {
                auto [key, value] = cut(body, '=');
                context.set_value(Text(key), Text(value), 1);
                break;
            }
            case 'V':
                values.push_back(cut(body, '|'));
                names.push_back(values.back().first);
                break;
            default:
                break;
        }
    }

    pipeline::utils::ValueChecker remembering(context, true);
    for (const auto& [type_name, value] : values) {
        const Status direct = pipeline::utils::validate_type_value(value, type_name, context);
        if (outcome(direct) != outcome(remembering.type_value(value, type_name))) __builtin_trap();
        if (!direct.ok()) (void)direct.error().render_compiler_style();
    }

    registry_checks::TypeReferenceResolver resolver(context);
    registry_checks::SchemaReferenceOracle oracle(context);
    for (std::string_view name : names) {
        std::vector<Text> trail;
        TextSet seen;
        if (outcome(resolver.resolve(name)) != outcome(registry_checks::validate_type_reference(name, context, trail)))
            __builtin_trap();
        if (oracle.is_schema(name) != registry_checks::is_schema_type_reference(name, context, seen)) __builtin_trap();
    }

    (void)registry_checks::validate_registered_types(context);
    (void)registry_checks::validate_schema_declared_types(context);
    (void)registry_checks::validate_schema_required_fields(context);
    (void)registry_checks::validate_schema_field_types(context);
    return 0;
}
