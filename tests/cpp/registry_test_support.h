#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error/qiml_error.h"
#include "error/result.h"
#include "pipeline/execution_descriptor/execution_context.h"
#include "support/unicode.h"

namespace qiml::testing {

// An ExecutionContext filled as the parse tasks of a document would fill it:
// each call stands for one statement on the next line.
class Registry {
public:
    // "@type <name> = <spec>"
    Registry& type(std::string_view name, std::string_view spec) {
        TypeInfo info;
        info.name = Text(name);
        info.spec = Text(spec);
        if (spec.starts_with("list<")) info.default_value = Text("[]");
        info.line = next_line_++;
        context.register_type(std::move(info));
        return *this;
    }

    // "@schema <name> { <fields> }", fields as "host: string, port*: i32".
    // Registers the schema, its own type entry and the list types its
    // fields use, as the parse tasks do.
    Registry& schema(std::string_view name, std::string_view fields) {
        const std::uint64_t line = next_line_++;
        SchemaInfo info;
        info.name = Text(name);
        info.line = line;
        std::size_t start = 0;
        while (start <= fields.size()) {
            std::size_t comma = fields.find(',', start);
            if (comma == std::string_view::npos) comma = fields.size();
            std::string_view piece = unicode::trim(fields.substr(start, comma - start));
            start = comma + 1;
            const std::size_t colon = piece.find(':');
            if (colon == std::string_view::npos) continue;
            std::string_view field = unicode::trim(piece.substr(0, colon));
            const std::string_view type_name = unicode::trim(piece.substr(colon + 1));
            const bool optional = field.ends_with('*');
            if (optional) field.remove_suffix(1);
            info.fields.insert_or_assign(Text(field), SchemaFieldSpec{Text(type_name), optional});
        }
        for (const auto& [field, spec] : info.fields) {
            const Text& type_name = spec.first;
            if (!type_name.view().starts_with("list<") || context.types.contains(type_name)) continue;
            TypeInfo list;
            list.name = type_name;
            list.spec = type_name;
            list.default_value = Text("[]");
            list.line = line;
            context.register_type(std::move(list));
        }
        context.register_schema(std::move(info));
        TypeInfo marker;
        marker.name = Text(name);
        marker.spec = Text("schema");
        marker.default_value = Text("{}");
        marker.line = line;
        context.register_type(std::move(marker));
        return *this;
    }

    // "<key> = <value>"
    Registry& value(std::string_view key, std::string_view text) {
        context.set_value(Text(key), Text(text), next_line_++);
        return *this;
    }

    const SchemaInfo& schema_info(std::string_view name) const { return context.schemas.find(name)->second; }

    ExecutionContext context{"inline"};

private:
    std::uint64_t next_line_ = 1;
};

// An error as one comparable line: variant, every field, and "+diagnostics"
// when it carries diagnostics.
inline std::string describe(const QimlError& error) {
    std::string out = std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, InvalidType>) {
                return "InvalidType{" + e.type_name + "|" + e.details + "|" + e.provided + "}";
            } else if constexpr (std::is_same_v<E, InvalidValue>) {
                return "InvalidValue{" + e.details + "|" + e.expected + "}";
            } else if constexpr (std::is_same_v<E, SchemaValidationError>) {
                return "SchemaValidationError{" + e.schema + "|" + e.field + "|" + e.type_name + "|" + e.details + "}";
            } else if constexpr (std::is_same_v<E, CircularDependency>) {
                return "CircularDependency{" + e.path + "}";
            } else if constexpr (std::is_same_v<E, NestingDepthExceeded>) {
                return "NestingDepthExceeded{" + std::to_string(e.depth) + "|" + e.context + "}";
            } else if constexpr (std::is_same_v<E, MalformedLiteral>) {
                return "MalformedLiteral{" + e.literal_type + "|" + e.content + "}";
            } else if constexpr (std::is_same_v<E, NotFound>) {
                return "NotFound{" + e.key + "|" + e.context + "}";
            } else {
                return {};
            }
        },
        error.variant());
    if (out.empty()) out = "other{" + error.short_message() + "}";
    if (error.diagnostics()) out += "+diagnostics";
    return out;
}

inline std::string describe(const Status& status) { return status.ok() ? "ok" : describe(status.error()); }

// The errors of a check whose order is not defined.
inline std::multiset<std::string> describe_all(const ErrorList& errors) {
    std::multiset<std::string> out;
    for (const QimlError& error : errors) out.insert(describe(error));
    return out;
}

}  // namespace qiml::testing
