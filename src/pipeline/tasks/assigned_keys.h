#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "pipeline/parser/ast_node.h"
#include "support/text.h"
#include "support/text_pool.h"

namespace qiml {

// The keys that assignments set, in the order in which the parse stage and
// the execution stage both write them: the assigned key, then depth first
// every field of an inline object ("a", "a.x", "a.y", "a.y.z"). Both stages
// walking the same order is what lets a repeated key end with the same value
// in each. One walker serves a whole task generation: nested keys and the
// text forms of objects are built in reused buffers, and the keys made into
// texts from one pool.
class AssignedKeys {
public:
    // Calls visit(key, text form of its value) for every key `key = value` sets.
    template <class Visit>
    void walk(const Text& key, const ValueNode& value, Visit&& visit) {
        visit_value(key, value, visit);
        if (!value.is<ValueNode::Object>()) return;
        nested_key_.assign(key.view());
        walk_fields(value, visit);
    }

    // Room for either generator's tasks: one per key that the statements'
    // assignments set, one per directive.
    static std::size_t task_capacity(std::span<const AstNode> ast);

private:
    template <class Visit>
    void visit_value(const Text& key, const ValueNode& value, Visit& visit) {
        if (const auto* literal = value.get_if<ValueNode::Literal>()) {
            visit(key, literal->text);
        } else {
            visit(key, render(value));
        }
    }

    // The fields of `object`, whose key is in nested_key_.
    template <class Visit>
    void walk_fields(const ValueNode& object, Visit& visit) {
        const std::size_t parent_size = nested_key_.size();
        for (const auto& [field, field_value] : object.pairs()) {
            nested_key_.resize(parent_size);
            nested_key_ += '.';
            nested_key_.append(field.view());
            const ValueNode& nested = field_value;
            visit_value(texts_.make(nested_key_), nested, visit);
            if (nested.is<ValueNode::Object>()) walk_fields(nested, visit);
        }
        nested_key_.resize(parent_size);
    }

    // The text form of an object or a list (ValueNode::to_string).
    Text render(const ValueNode& value);

    std::string nested_key_;
    std::string rendered_;
    TextPool texts_;
};

}  // namespace qiml
