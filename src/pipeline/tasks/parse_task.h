#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "support/text.h"
#include "support/variant_access.h"

namespace qiml {

// One piece of work for the parse-task executor. The generators emit only
// ProcessVariable, ResolveDeriveImport, ExecuteDirective, RegisterType and
// RegisterSchema; the other variants are accepted by the executor but never built.
class ParseTask : public VariantAccess<ParseTask> {
public:
    struct ResolveModuleReference {
        Text module_name;
        Text scope;
        std::size_t line = 0;
        friend bool operator==(const ResolveModuleReference&, const ResolveModuleReference&) = default;
    };
    struct ResolveDeriveImport {
        Text derive_path;
        std::size_t line = 0;
        friend bool operator==(const ResolveDeriveImport&, const ResolveDeriveImport&) = default;
    };
    struct ProcessVariable {
        Text variable_name;
        Text value;  // the value's text form
        Text scope;
        std::size_t line = 0;
        friend bool operator==(const ProcessVariable&, const ProcessVariable&) = default;
    };
    struct ManageScope {
        Text scope;
        bool is_entry = false;
        std::size_t line = 0;
        friend bool operator==(const ManageScope&, const ManageScope&) = default;
    };
    struct ExecuteDirective {
        Text directive_name;
        Text arguments;
        std::size_t line = 0;
        friend bool operator==(const ExecuteDirective&, const ExecuteDirective&) = default;
    };
    struct RegisterType {
        Text type_name;
        Text type_spec;
        std::size_t line = 0;
        friend bool operator==(const RegisterType&, const RegisterType&) = default;
    };
    struct RegisterSchema {
        Text schema_name;
        Text fields;  // "name:type" pieces joined with ","
        std::size_t line = 0;
        friend bool operator==(const RegisterSchema&, const RegisterSchema&) = default;
    };
    using Variant = std::variant<ResolveModuleReference, ResolveDeriveImport, ProcessVariable,
                                 ManageScope, ExecuteDirective, RegisterType, RegisterSchema>;

    template <class V>
        requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::decay_t<V>, ParseTask>)
    ParseTask(V&& task) : variant_(std::forward<V>(task)) {}

    const Variant& variant() const { return variant_; }

    std::string description() const;
    std::size_t line() const;

    friend bool operator==(const ParseTask&, const ParseTask&) = default;

private:
    Variant variant_;
};

}  // namespace qiml
