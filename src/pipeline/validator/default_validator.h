#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/validator/validator.h"

namespace qiml {

// Reads the tree only: no registry, no file. Stateless.
class DefaultValidator final : public Validator {
public:
    Result<std::vector<ValidationTask>> validate(std::span<const AstNode> ast) const override;
    Status check_syntax(std::span<const AstNode> ast) const override;

    // The helpers append to `tasks`. They fail only when list nesting exceeds
    // the inference bound, which no parsed tree reaches.
    Status generate_assignment_tasks(std::vector<ValidationTask>& tasks, const Text& key,
                                     const ValueNode& value, std::size_t line) const;
    void generate_directive_tasks(std::vector<ValidationTask>& tasks, const Text& name,
                                  const Text& args, std::size_t line) const;
    Status build_value_tasks(std::vector<ValidationTask>& tasks, const Text& key,
                             const ValueNode& value, std::size_t line) const;

    // "bool", "f64", "string", "object", "list", "list<T>" or "any".
    Result<std::string> infer_value_type(const ValueNode& value) const;
    // "bool" for exactly true/false, "f64" for a float text, else "string".
    static std::string_view infer_literal_type(std::string_view value);
    // "any" for no items or mixed types, else the items' one type.
    Result<std::string> infer_list_element_type(std::span<const ValueNode> items) const;

private:
    // `level` is the list nesting level of the value or of the items' list.
    static Result<std::string> infer_value_type_at(const ValueNode& value, std::size_t level);
    static Result<std::string> infer_list_element_type_at(std::span<const ValueNode> items,
                                                          std::size_t level);
    // "list" for the element type "any", else "list<element>".
    static std::string list_type_name(std::string element);
};

}  // namespace qiml
