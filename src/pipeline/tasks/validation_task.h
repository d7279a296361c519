#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "pipeline/parser/value_node.h"
#include "support/text.h"
#include "support/variant_access.h"

namespace qiml {

// One check for the validation-task executor. The validator emits only
// VerifyFileExists, CheckNoCircularReference, CheckDeriveCompleteness,
// ValidateListElements and ValidateObjectStructure.
class ValidationTask : public VariantAccess<ValidationTask> {
public:
    struct CheckTypeMatch {
        Text key;
        Text value;
        Text type_name;
        std::size_t line = 0;
        friend bool operator==(const CheckTypeMatch&, const CheckTypeMatch&) = default;
    };
    struct VerifySchemaExists {
        Text schema_name;
        std::size_t line = 0;
        friend bool operator==(const VerifySchemaExists&, const VerifySchemaExists&) = default;
    };
    struct VerifyFileExists {
        Text path;
        std::size_t line = 0;
        friend bool operator==(const VerifyFileExists&, const VerifyFileExists&) = default;
    };
    struct ValidateAgainstSchema {
        Text schema_name;
        Text key;
        Text value;
        std::size_t line = 0;
        friend bool operator==(const ValidateAgainstSchema&, const ValidateAgainstSchema&) = default;
    };
    struct CheckSchemaCompleteness {
        Text schema_name;
        std::vector<Text> missing_fields;
        std::size_t line = 0;
        friend bool operator==(const CheckSchemaCompleteness&, const CheckSchemaCompleteness&) = default;
    };
    struct CheckNoCircularReference {
        Text key;
        std::size_t line = 0;
        friend bool operator==(const CheckNoCircularReference&, const CheckNoCircularReference&) = default;
    };
    struct CheckDeriveCompleteness {
        Text derive_path;
        Text current_key;
        std::size_t line = 0;
        friend bool operator==(const CheckDeriveCompleteness&, const CheckDeriveCompleteness&) = default;
    };
    struct ValidateListElements {
        Text key;
        std::shared_ptr<const ValueNode::Items> items;  // shared with the tree
        Text element_type;
        std::size_t line = 0;
        friend bool operator==(const ValidateListElements&, const ValidateListElements&) = default;
    };
    struct ValidateObjectStructure {
        Text key;
        std::shared_ptr<const ValueNode::Pairs> pairs;  // shared with the tree
        std::size_t line = 0;
        friend bool operator==(const ValidateObjectStructure&, const ValidateObjectStructure&) = default;
    };
    using Variant = std::variant<CheckTypeMatch, VerifySchemaExists, VerifyFileExists,
                                 ValidateAgainstSchema, CheckSchemaCompleteness,
                                 CheckNoCircularReference, CheckDeriveCompleteness,
                                 ValidateListElements, ValidateObjectStructure>;

    template <class V>
        requires std::is_constructible_v<Variant, V&&> &&
                 (!std::is_same_v<std::decay_t<V>, ValidationTask>)
    ValidationTask(V&& task) : variant_(std::forward<V>(task)) {}

    const Variant& variant() const { return variant_; }

    std::string description() const;
    std::size_t line() const;

    // Shared arrays compare by identity.
    friend bool operator==(const ValidationTask&, const ValidationTask&) = default;

private:
    Variant variant_;
};

}  // namespace qiml
