#include "pipeline/utils/value_checks.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/utils/alias_trail.h"
#include "qiml/parsing/parsing.h"
#include "support/frame_size.h"
#include "types_qim/mod.h"
#include "support/quoted_text.h"

namespace qiml::pipeline::utils {
namespace {

QIML_COLD QimlError unknown_type(std::string_view type_name, std::string_view value) {
    return QimlError(InvalidType{std::string(type_name), "Unknown type " + quoted(type_name), std::string(value)});
}

QIML_COLD QimlError not_an_inline_object(const SchemaInfo& schema) {
    return QimlError(InvalidValue{"Field typed as schema " + quoted(schema.name) +
                                      " must be an inline object '{ k = v, ... }'",
                                  "inline object format: { key = value, ... }"});
}

QIML_COLD QimlError missing_field(const SchemaInfo& schema, std::string_view field, std::string_view type_name) {
    return QimlError(SchemaValidationError{
        schema.name.str(), std::string(field), std::string(type_name),
        "Missing required field " + quoted(field) + " in inline object for schema " + quoted(schema.name)});
}

QIML_COLD QimlError nesting_too_deep(const SchemaInfo& schema) {
    return QimlError(NestingDepthExceeded{kMaxSchemaObjectNesting,
                                          "schema-typed inline object of schema " + quoted(schema.name)});
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Key to value over the pairs of an inline object; the last pair of a
// repeated key wins. Small objects are searched from the back, larger ones
// through a hash index so that a wide schema over a wide object stays linear.
class FieldLookup {
public:
    explicit FieldLookup(const Pairs& pairs) : pairs_(pairs) {
        if (pairs.size() <= kScanLimit) return;
        index_ = std::make_unique<Index>();
        index_->reserve(pairs.size());
        for (const auto& [key, value] : pairs) (*index_)[key] = value;
    }

    std::optional<std::string_view> find(std::string_view key) const {
        if (index_) {
            auto it = index_->find(key);
            if (it == index_->end()) return std::nullopt;
            return it->second;
        }
        for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
            if (it->first == key) return std::string_view(it->second);
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t kScanLimit = 8;
    using Index = std::unordered_map<std::string_view, std::string_view, SeededTextHash, TextEqual>;
    const Pairs& pairs_;
    std::unique_ptr<Index> index_;  // a pointer: the lookup lives in a frame that nesting repeats
};

// Steps 4 and 5: the value checked by the built-in type `name`, or the
// unknown-type error. The levels of a built-in list type's value count on
// from the `levels` that enclose it.
QIML_OUT_OF_LINE Status builtin_value(std::string_view value, std::string_view name, std::uint64_t levels,
                                      const ExecutionContext& context) {
    Result<types_qim::BuiltinTypeView> builtin = types_qim::resolve_builtin_view(name);
    if (!builtin.ok()) return unknown_type(name, value);
    if (const auto* list = std::get_if<types_qim::ListTypeView>(&builtin.value())) {
        return types_qim::detail::validate_list(list->inner_type, value, context, levels + 1);
    }
    return types_qim::as_type_qim(builtin.value()).validate(value, context);
}

}  // namespace

Status validate_type_value(std::string_view value, std::string_view type_name, const ExecutionContext& context) {
    return ValueChecker(context, false).type_value(value, type_name);
}

Status validate_inline_object_against_schema(std::string_view value, const SchemaInfo& schema_info,
                                             const ExecutionContext& context) {
    return ValueChecker(context, false).inline_object(value, schema_info);
}

ValueChecker::ValueChecker(const ExecutionContext& context, bool remember_alias_ends)
    : context_(context), aliases_(context, AliasChainRules{}, remember_alias_ends) {}

Result<std::string_view> ValueChecker::follow_aliases(std::string_view type_name) {
    // Only aliases are followed: the chain ends at the first name that has no
    // entry, names itself (built-in entries, list types) or is a schema's.
    AliasTrail trail;
    AliasChainEnd end = aliases_.walk(type_name, trail);
    if (end.stop == AliasChainStop::Cycle) return QimlError(CircularDependency{std::move(end.cycle_path)});
    return end.name;
}

Status ValueChecker::type_value_at(std::string_view value, std::string_view type_name, Nesting nesting) {
    Result<std::string_view> target = follow_aliases(type_name);
    if (!target.ok()) return std::move(target).error();
    return resolved_value_at(value, target.value(), nesting);
}

Status ValueChecker::resolved_value_at(std::string_view value, std::string_view name, Nesting nesting) {
    auto schema = context_.schemas.find(name);
    if (schema != context_.schemas.end()) {
        return inline_object_at(value, schema->second, Nesting{nesting.objects + 1, nesting.lists});
    }
    if (const auto element = registry_list_element(name)) return registry_list_at(value, *element, nesting);
    return builtin_value(value, name, nesting.levels(), context_);
}

std::optional<std::string_view> ValueChecker::registry_list_element(std::string_view name) const {
    const auto element = types_qim::ListType::parse_inner_view(name);
    if (!element) return std::nullopt;
    // A list of a built-in type is the built-in list type's to check, and a
    // list of a name that nothing knows fails there to resolve it.
    const std::string_view innermost = types_qim::ListType::innermost_element_type(*element);
    if (types_qim::resolve_builtin_view(innermost).ok()) return std::nullopt;
    if (context_.types.find(innermost) == context_.types.end() &&
        context_.schemas.find(innermost) == context_.schemas.end()) {
        return std::nullopt;
    }
    return element;
}

Status ValueChecker::registry_list_at(std::string_view value, std::string_view element_type, Nesting nesting) {
    const Nesting items_nesting{nesting.objects, nesting.lists + 1};
    // Only views are kept past the checks that give them: this frame recurs
    // once per level of nesting.
    std::string_view body;
    if (Result<std::string_view> shaped = types_qim::list_value_body(element_type, value, items_nesting.levels());
        shaped.ok()) {
        body = shaped.value();
    } else {
        return std::move(shaped).error();
    }
    // Resolved once for all items, before any, as the built-in list type
    // resolves its element type: an alias cycle fails even "[]".
    std::string_view target_name;
    if (Result<std::string_view> target = follow_aliases(element_type); target.ok()) {
        target_name = target.value();
    } else {
        return std::move(target).error();
    }
    // An element type that is itself a list type, neither alias nor schema,
    // ends in the same innermost type: its items stay on this road without
    // that type being looked for again, so a deep list type stays linear.
    const bool is_alias = target_name != element_type;
    const bool is_schema = context_.schemas.find(element_type) != context_.schemas.end();
    const auto nested =
        is_alias || is_schema ? std::nullopt : types_qim::ListType::parse_inner_view(element_type);
    return types_qim::check_list_items(element_type, body, [&](std::string_view item) {
        return nested ? registry_list_at(item, *nested, items_nesting)
                      : resolved_value_at(item, target_name, items_nesting);
    });
}

Status ValueChecker::inline_object_at(std::string_view value, const SchemaInfo& schema, Nesting nesting) {
    if (nesting.levels() > kMaxSchemaObjectNesting) return nesting_too_deep(schema);
    if (!parsing::is_inline_object(value)) return not_an_inline_object(schema);
    auto pairs = parsing::parse_inline_object(value);
    if (!pairs.ok()) return std::move(pairs).error();

    const FieldLookup lookup(pairs.value());
    for (const auto& [field_name, field] : schema.fields) {
        const auto& [field_type, optional] = field;
        if (const auto field_value = lookup.find(field_name)) {
            Status status = type_value_at(*field_value, field_type, nesting);
            if (!status.ok()) return status;
        } else if (!optional) {
            return missing_field(schema, field_name, field_type);
        }
    }
    return {};
}

}  // namespace qiml::pipeline::utils
