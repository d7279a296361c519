#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "support/text.h"
#include "support/variant_access.h"

namespace qiml {

// One step of the executer. The generator emits only SetValue, ImportFile and
// ExecuteInheritance. Execution tasks have no description.
class ExecutionTask : public VariantAccess<ExecutionTask> {
public:
    struct SetValue {
        Text key;
        Text value;
        std::size_t line = 0;
        friend bool operator==(const SetValue&, const SetValue&) = default;
    };
    struct MergeValue {
        Text key;
        Text value;
        std::size_t line = 0;
        friend bool operator==(const MergeValue&, const MergeValue&) = default;
    };
    struct ApplySchema {
        Text schema_name;
        std::vector<Text> root_keys;
        std::size_t line = 0;
        friend bool operator==(const ApplySchema&, const ApplySchema&) = default;
    };
    struct ExecuteInheritance {
        Text derive_path;
        Text child_key;
        std::size_t line = 0;
        friend bool operator==(const ExecuteInheritance&, const ExecuteInheritance&) = default;
    };
    struct ImportFile {
        Text file_path;
        Text merge_strategy;
        std::size_t line = 0;
        friend bool operator==(const ImportFile&, const ImportFile&) = default;
    };
    struct ResolveReference {
        Text source_key;
        Text target_key;
        std::size_t line = 0;
        friend bool operator==(const ResolveReference&, const ResolveReference&) = default;
    };
    using Variant = std::variant<SetValue, MergeValue, ApplySchema, ExecuteInheritance, ImportFile,
                                 ResolveReference>;

    template <class V>
        requires std::is_constructible_v<Variant, V&&> &&
                 (!std::is_same_v<std::decay_t<V>, ExecutionTask>)
    ExecutionTask(V&& task) : variant_(std::forward<V>(task)) {}

    const Variant& variant() const { return variant_; }

    std::size_t line() const;

    friend bool operator==(const ExecutionTask&, const ExecutionTask&) = default;

private:
    Variant variant_;
};

}  // namespace qiml
