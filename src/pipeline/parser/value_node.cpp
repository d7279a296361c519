#include "pipeline/parser/value_node.h"

namespace qiml {
namespace {

const ValueNode::Pairs kNoPairs;
const ValueNode::Items kNoItems;

}  // namespace

ValueNode ValueNode::make_object(Pairs pairs) {
    return ValueNode(Object{std::make_shared<const Pairs>(std::move(pairs))});
}

ValueNode ValueNode::make_list(Items items) {
    return ValueNode(List{std::make_shared<const Items>(std::move(items))});
}

const ValueNode::Pairs& ValueNode::pairs() const {
    const auto* object = get_if<Object>();
    return object && object->pairs ? *object->pairs : kNoPairs;
}

const ValueNode::Items& ValueNode::items() const {
    const auto* list = get_if<List>();
    return list && list->items ? *list->items : kNoItems;
}

std::string ValueNode::to_string() const {
    if (const auto* literal = get_if<Literal>()) return literal->text.str();
    std::string out;
    append_to(out);
    return out;
}

// Recursion depth follows the tree's nesting, which the parser bounds.
void ValueNode::append_to(std::string& out) const {
    if (const auto* literal = get_if<Literal>()) {
        out.append(literal->text.view());
    } else if (is<Object>()) {
        out += "{ ";
        bool first = true;
        for (const auto& [key, value] : pairs()) {
            if (!first) out += ", ";
            first = false;
            out.append(key.view());
            out += " = ";
            value.append_to(out);
        }
        out += " }";
    } else {
        out += '[';
        bool first = true;
        for (const auto& item : items()) {
            if (!first) out += ", ";
            first = false;
            item.append_to(out);
        }
        out += ']';
    }
}

bool operator==(const ValueNode& a, const ValueNode& b) {
    if (a.variant_.index() != b.variant_.index()) return false;
    if (const auto* literal = a.get_if<ValueNode::Literal>()) {
        return literal->text == b.get_if<ValueNode::Literal>()->text;
    }
    if (a.is<ValueNode::Object>()) return a.pairs() == b.pairs();
    return a.items() == b.items();
}

}  // namespace qiml
