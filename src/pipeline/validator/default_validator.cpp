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
    if (element.value() == "any") return std::string("list");
    return "list<" + element.value() + ">";
}

Result<std::string> DefaultValidator::infer_list_element_type_at(std::span<const ValueNode> items,
                                                                 std::size_t level) {
    if (level > kMaxNestingDepth) {
        return QimlError(NestingDepthExceeded{kMaxNestingDepth, "list type inference"});
    }
    if (items.empty()) return std::string("any");
    auto first = infer_value_type_at(items[0], level + 1);
    if (!first) return first;
    for (std::size_t i = 1; i < items.size(); ++i) {
        auto type = infer_value_type_at(items[i], level + 1);
        if (!type) return type;
        if (type.value() != first.value()) return std::string("any");
    }
    return first;
}

}  // namespace qiml
