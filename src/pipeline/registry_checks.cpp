#include "pipeline/registry_checks.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "pipeline/utils/value_checks.h"
#include "support/quoted_text.h"

namespace qiml::registry_checks {
namespace {

using NameSet = std::unordered_set<std::string_view, SeededTextHash, TextEqual>;

// The schema field that gives a key its type.
struct FieldTyping {
    const Text* schema;
    const Text* type_name;
};

// Field name to the first schema, in the registry's order, that declares it.
std::unordered_map<std::string_view, FieldTyping, SeededTextHash, TextEqual> index_fields(
    const ExecutionContext& context) {
    std::size_t field_count = 0;
    for (const auto& [name, schema] : context.schemas) field_count += schema.fields.size();
    std::unordered_map<std::string_view, FieldTyping, SeededTextHash, TextEqual> index;
    index.reserve(field_count);
    for (const auto& [schema_name, schema] : context.schemas) {
        for (const auto& [field_name, field] : schema.fields) {
            index.try_emplace(field_name.view(), FieldTyping{&schema_name, &field.first});
        }
    }
    return index;
}

}  // namespace

ErrorList validate_registered_types(const ExecutionContext& context) {
    ErrorList errors;
    TypeReferenceResolver resolver(context);
    for (const auto& [name, info] : context.types) {
        if (info.line == 0 || info.spec == kSchemaMarker) continue;
        // Resolution starts at the spec, so the alias's own name is not on
        // the trail: "a = b", "b = a" gives "b -> a -> b" for a.
        Status resolved = resolver.resolve(info.spec);
        if (resolved.ok()) continue;
        if (resolved.error().is<CircularDependency>()) {
            errors.push_back(std::move(resolved).error());
            continue;
        }
        errors.emplace_back(InvalidType{name.str(),
                                        "Type " + quoted(name) + " references unknown definition " + quoted(info.spec),
                                        resolved.error().short_message()});
    }
    return errors;
}

ErrorList validate_schema_declared_types(const ExecutionContext& context) {
    ErrorList errors;
    TypeReferenceResolver resolver(context);
    for (const auto& [schema_name, schema] : context.schemas) {
        for (const auto& [field_name, field] : schema.fields) {
            const Text& type_name = field.first;
            if (resolver.resolve(type_name).ok()) continue;
            errors.emplace_back(SchemaValidationError{
                schema_name.str(), field_name.str(), type_name.str(),
                "Unknown type " + quoted(type_name) + " declared for field " + quoted(field_name)});
        }
    }
    return errors;
}

ErrorList validate_schema_required_fields(const ExecutionContext& context) {
    ErrorList errors;
    // Schemas that a field names directly as its type: their fields belong
    // to inline objects, not to the document's keys.
    NameSet referenced;
    for (const auto& [schema_name, schema] : context.schemas) {
        for (const auto& [field_name, field] : schema.fields) {
            if (context.schemas.find(field.first) != context.schemas.end()) referenced.insert(field.first.view());
        }
    }

    SchemaReferenceOracle schema_types(context);
    const auto is_key = [&](const Text& name) { return context.map.find(name) != context.map.end(); };
    for (const auto& [schema_name, schema] : context.schemas) {
        if (referenced.find(schema_name.view()) != referenced.end()) continue;
        bool in_use = false;
        for (const auto& [field_name, field] : schema.fields) {
            if (is_key(field_name)) {
                in_use = true;
                break;
            }
        }
        if (!in_use) continue;
        for (const auto& [field_name, field] : schema.fields) {
            const auto& [type_name, optional] = field;
            if (optional || is_key(field_name) || schema_types.is_schema(type_name)) continue;
            errors.emplace_back(SchemaValidationError{schema_name.str(), field_name.str(), type_name.str(),
                                                      "Missing required field " + quoted(field_name)});
        }
    }
    return errors;
}

ErrorList validate_schema_field_types(const ExecutionContext& context) {
    ErrorList errors;
    if (context.map.empty() || context.schemas.empty()) return errors;
    const auto typed_fields = index_fields(context);
    pipeline::utils::ValueChecker checker(context, true);
    const auto check = [&](const Text& key, const Text& value, const FieldTyping& typing) {
        const Text& type_name = *typing.type_name;
        Status valid = checker.type_value(value, type_name);
        if (valid.ok()) return;
        errors.emplace_back(SchemaValidationError{
            typing.schema->str(), key.str(), type_name.str(),
            "Type mismatch for field " + quoted(key) + ": " + valid.error().short_message()});
    };
    // The keys that are field names, found from the smaller side: a large
    // document usually has far fewer field names than keys. The errors of
    // this check come in no defined order either way.
    if (typed_fields.size() < context.map.size()) {
        for (const auto& [field_name, typing] : typed_fields) {
            auto entry = context.map.find(field_name);
            if (entry != context.map.end()) check(entry->first, entry->second, typing);
        }
    } else {
        for (const auto& [key, value] : context.map) {
            auto typing = typed_fields.find(key.view());
            if (typing != typed_fields.end()) check(key, value, typing->second);
        }
    }
    return errors;
}

}  // namespace qiml::registry_checks
