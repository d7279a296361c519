#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "support/text.h"
#include "support/variant_access.h"

namespace qiml {

// One value: a literal text, an inline object or an inline list. The pairs of
// an object and the items of a list are built once and then shared, immutable,
// by every copy of the value (and by the tasks made from it).
class ValueNode : public VariantAccess<ValueNode> {
public:
    using Pairs = std::vector<std::pair<Text, ValueNode>>;
    using Items = std::vector<ValueNode>;

    struct Literal {
        Text text;
    };
    struct Object {
        std::shared_ptr<const Pairs> pairs;  // never null when built by make_object
    };
    struct List {
        std::shared_ptr<const Items> items;  // never null when built by make_list
    };
    using Variant = std::variant<Literal, Object, List>;

    ValueNode() : variant_(Literal{}) {}
    ValueNode(Literal literal) : variant_(std::move(literal)) {}
    ValueNode(Object object) : variant_(std::move(object)) {}
    ValueNode(List list) : variant_(std::move(list)) {}

    static ValueNode make_literal(Text text) { return ValueNode(Literal{std::move(text)}); }
    static ValueNode make_object(Pairs pairs);
    static ValueNode make_list(Items items);

    const Variant& variant() const { return variant_; }

    // The pairs or items, empty for the other variants (and for a null array).
    const Pairs& pairs() const;
    const Items& items() const;

    // The text form: a literal as it is, "{ k = v, ... }", "[a, b]".
    std::string to_string() const;
    void append_to(std::string& out) const;

    // Deep, structural equality.
    friend bool operator==(const ValueNode& a, const ValueNode& b);

private:
    Variant variant_;
};

}  // namespace qiml
