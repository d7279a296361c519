#include "pipeline/tasks/assigned_keys.h"

namespace qiml {
namespace {

std::size_t keys_set_by(const ValueNode& value) {
    std::size_t keys = 1;
    for (const auto& field : value.pairs()) keys += keys_set_by(field.second);
    return keys;
}

}  // namespace

std::size_t AssignedKeys::task_capacity(std::span<const AstNode> ast) {
    std::size_t tasks = ast.size();
    for (const AstNode& node : ast) {
        const auto* assignment = node.get_if<AstNode::Assignment>();
        if (assignment != nullptr && assignment->value.is<ValueNode::Object>()) {
            tasks += keys_set_by(assignment->value) - 1;
        }
    }
    return tasks;
}

Text AssignedKeys::render(const ValueNode& value) {
    rendered_.clear();
    value.append_to(rendered_);
    // Not from the pool: a value that a later assignment replaces would
    // stay allocated as long as the keys that share its block.
    return Text(rendered_);
}

}  // namespace qiml
