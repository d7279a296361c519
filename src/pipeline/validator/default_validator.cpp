#include "pipeline/validator/default_validator.h"

#include "pipeline/parser/nesting_limit.h"
#include "support/huge_pages.h"
#include "types_qim/number_rules.h"

namespace qiml {

Status DefaultValidator::check_syntax(std::span<const AstNode> ast) const {
    for (const AstNode& node : ast) {
        if (const auto* directive = node.get_if<AstNode::Directive>()) {
            if (directive->name.empty()) {
                return QimlError(ParseError{directive->line, "@", "Empty directive name"});
            }
        } else if (const auto* assignment = node.get_if<AstNode::Assignment>()) {
            if (assignment->key.empty()) {
                return QimlError(ParseError{assignment->line, "= " + assignment->value.to_string(),
                                            "Empty key in assignment"},
                                 ErrorDiagnostics("Empty key", "Assignment keys must be non-empty",
                                                  "Provide a valid key name"));
            }
        }
    }
    return {};
}

Result<std::vector<ValidationTask>> DefaultValidator::validate(std::span<const AstNode> ast) const {
    if (auto status = check_syntax(ast); !status) return std::move(status).error();
    std::vector<ValidationTask> tasks;
    reserve_large(tasks, ast.size() + ast.size() / 4);
    for (const AstNode& node : ast) {
        if (const auto* assignment = node.get_if<AstNode::Assignment>()) {
            auto status =
                generate_assignment_tasks(tasks, assignment->key, assignment->value, assignment->line);
            if (!status) return std::move(status).error();
        } else if (const auto* directive = node.get_if<AstNode::Directive>()) {
            generate_directive_tasks(tasks, directive->name, directive->args, directive->line);
        }
    }
    return tasks;
}

Status DefaultValidator::generate_assignment_tasks(std::vector<ValidationTask>& tasks,
                                                   const Text& key, const ValueNode& value,
                                                   std::size_t line) const {
    if (auto status = build_value_tasks(tasks, key, value, line); !status) return status;
    tasks.emplace_back(ValidationTask::CheckNoCircularReference{key, line});
    return {};
}

void DefaultValidator::generate_directive_tasks(std::vector<ValidationTask>& tasks, const Text& name,
                                                const Text& args, std::size_t line) const {
    if (name.view() == "import") {
        if (!args.empty()) tasks.push_back(ValidationTask::VerifyFileExists{args, line});
    } else if (name.view() == "derive") {
        tasks.push_back(ValidationTask::CheckDeriveCompleteness{args, Text(), line});
    }
}

// Only the statement's own value gives a task; nested values give none.
Status DefaultValidator::build_value_tasks(std::vector<ValidationTask>& tasks, const Text& key,
                                           const ValueNode& value, std::size_t line) const {
    if (const auto* object = value.get_if<ValueNode::Object>()) {
        auto pairs = object->pairs ? object->pairs : std::make_shared<const ValueNode::Pairs>();
        tasks.push_back(ValidationTask::ValidateObjectStructure{key, std::move(pairs), line});
    } else if (const auto* list = value.get_if<ValueNode::List>()) {
        auto element_type = infer_list_element_type_at(value.items(), 1);
        if (!element_type) return std::move(element_type).error();
        auto items = list->items ? list->items : std::make_shared<const ValueNode::Items>();
        tasks.push_back(ValidationTask::ValidateListElements{key, std::move(items),
                                                             Text(element_type.value()), line});
    }
    return {};
}

std::string_view DefaultValidator::infer_literal_type(std::string_view value) {
    if (value == "true" || value == "false") return "bool";
    if (types_qim::is_f64_text(value)) return "f64";
    return "string";
}

Result<std::string> DefaultValidator::infer_value_type(const ValueNode& value) const {
    return infer_value_type_at(value, 1);
}

Result<std::string> DefaultValidator::infer_list_element_type(std::span<const ValueNode> items) const {
    return infer_list_element_type_at(items, 1);
}

Result<std::string> DefaultValidator::infer_value_type_at(const ValueNode& value, std::size_t level) {
    if (const auto* literal = value.get_if<ValueNode::Literal>()) {
        return std::string(infer_literal_type(literal->text));
    }
    if (value.is<ValueNode::Object>()) return std::string("object");
    auto element = infer_list_element_type_at(value.items(), level);
    if (!element) return element;
    return list_type_name(std::move(element).value());
}

std::string DefaultValidator::list_type_name(std::string element) {
    if (element == "any") return "list";
    return "list<" + element + ">";
}

// The lists being walked are kept on an explicit stack rather than by
// recursion, so that nesting costs heap, not thread stack; a flat list,
// the common case, needs no heap at all.
Result<std::string> DefaultValidator::infer_list_element_type_at(std::span<const ValueNode> items,
                                                                 std::size_t level) {
    struct ListWalk {
        std::span<const ValueNode> items;
        std::size_t next = 0;  // the item whose type comes next
        std::string first;     // the first item's type; "any" once they differ
    };
    auto too_deep = [] { return QimlError(NestingDepthExceeded{kMaxNestingDepth, "list type inference"}); };
    if (level > kMaxNestingDepth) return too_deep();
    ListWalk outermost{items, 0, {}};
    std::vector<ListWalk> inner;  // the lists within it under way, outer first
    for (;;) {
        ListWalk& list = inner.empty() ? outermost : inner.back();
        std::string type;
        if (list.next < list.items.size()) {
            const ValueNode& item = list.items[list.next];
            if (const auto* literal = item.get_if<ValueNode::Literal>()) {
                type = infer_literal_type(literal->text);
            } else if (item.is<ValueNode::Object>()) {
                type = "object";
            } else {
                if (level + 1 + inner.size() > kMaxNestingDepth) return too_deep();
                inner.push_back({item.items(), 0, {}});
                continue;
            }
        } else {
            std::string element = list.items.empty() ? std::string("any") : std::move(list.first);
            if (inner.empty()) return element;
            inner.pop_back();
            type = list_type_name(std::move(element));
        }
        // The item's type goes to the list that holds it; a type that
        // differs from the first makes it "any" and ends its walk.
        ListWalk& holder = inner.empty() ? outermost : inner.back();
        if (holder.next++ == 0) {
            holder.first = std::move(type);
        } else if (type != holder.first) {
            holder.first = "any";
            holder.next = holder.items.size();
        }
    }
}

}  // namespace qiml
