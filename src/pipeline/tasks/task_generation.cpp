#include "pipeline/tasks/task_generation.h"

#include <optional>
#include <string>

#include "pipeline/tasks/assigned_keys.h"
#include "pipeline/tasks/scope_cache.h"
#include "support/huge_pages.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace qiml {
namespace {

// The first run of characters that are not White_Space.
std::string_view first_word(std::string_view text) {
    text = unicode::trim_start(text);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length;
        const char32_t cp = utf8::decode(text, pos, length);
        if (cp != utf8::kInvalid && unicode::is_white_space(cp)) break;
        pos += length;
    }
    return text.substr(0, pos);
}

}  // namespace

void emit_assignment_parse_tasks(std::vector<ParseTask>& tasks, const Text& key, const ValueNode& value,
                                 std::size_t line, AssignedKeys& keys, ScopeCache& scopes) {
    keys.walk(key, value, [&](const Text& assigned, const Text& text) {
        tasks.emplace_back(ParseTask::ProcessVariable{assigned, text, scopes.scope_of(assigned), line});
    });
}

void emit_assignment_parse_tasks(std::vector<ParseTask>& tasks, const Text& key,
                                 const ValueNode& value, std::size_t line) {
    AssignedKeys keys;
    ScopeCache scopes;
    emit_assignment_parse_tasks(tasks, key, value, line, keys, scopes);
}

ParseTask build_type_task(std::string_view args, std::size_t line) {
    const std::size_t eq = args.find('=');
    if (eq == std::string_view::npos) return ParseTask::RegisterType{Text(), Text(), line};
    return ParseTask::RegisterType{Text(unicode::trim(args.substr(0, eq))),
                                   Text(unicode::trim(args.substr(eq + 1))), line};
}

ParseTask build_schema_task(std::string_view args, std::size_t line) {
    std::string_view block;
    const std::size_t open = args.find('{');
    const std::size_t close = args.rfind('}');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
        block = args.substr(open + 1, close - open - 1);
    }
    std::string fields;
    std::size_t start = 0;
    while (start <= block.size()) {
        std::size_t end = block.find_first_of(",\n", start);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view piece = block.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = unicode::trim(piece.substr(0, colon));
        if (name.empty()) continue;
        if (!fields.empty()) fields += ',';
        fields.append(name);
        fields += ':';
        fields.append(unicode::trim(piece.substr(colon + 1)));
    }
    return ParseTask::RegisterSchema{Text(first_word(args)), Text(fields), line};
}

ParseTask build_directive_task(const Text& name, const Text& args, std::size_t line) {
    if (name.view() == "type") return build_type_task(args, line);
    if (name.view() == "schema") return build_schema_task(args, line);
    if (name.view() == "derive") return ParseTask::ResolveDeriveImport{args, line};
    return ParseTask::ExecuteDirective{name, args, line};
}

std::vector<ParseTask> generate_parse_tasks(std::span<const AstNode> ast) {
    std::vector<ParseTask> tasks;
    reserve_large(tasks, AssignedKeys::task_capacity(ast));
    AssignedKeys keys;
    // Made on the first assignment: its slots cost more than the tasks of a
    // short text without one (a derived file of declarations).
    std::optional<ScopeCache> scopes;
    for (const AstNode& node : ast) {
        if (const auto* assignment = node.get_if<AstNode::Assignment>()) {
            emit_assignment_parse_tasks(tasks, assignment->key, assignment->value, assignment->line, keys,
                                        scopes ? *scopes : scopes.emplace());
        } else if (const auto* directive = node.get_if<AstNode::Directive>()) {
            tasks.push_back(build_directive_task(directive->name, directive->args, directive->line));
        }
    }
    return tasks;
}

std::vector<ExecutionTask> generate_execution_tasks(std::span<const AstNode> ast) {
    std::vector<ExecutionTask> tasks;
    reserve_large(tasks, AssignedKeys::task_capacity(ast));
    AssignedKeys keys;
    for (const AstNode& node : ast) {
        if (const auto* assignment = node.get_if<AstNode::Assignment>()) {
            // Every key the parse stage set, in its order, so that the map ends
            // as the checks saw it.
            keys.walk(assignment->key, assignment->value, [&](const Text& assigned, const Text& text) {
                tasks.emplace_back(ExecutionTask::SetValue{assigned, text, assignment->line});
            });
        } else if (const auto* directive = node.get_if<AstNode::Directive>()) {
            if (directive->name.view() == "import") {
                tasks.push_back(
                    ExecutionTask::ImportFile{directive->args, Text("merge"), directive->line});
            } else if (directive->name.view() == "derive") {
                tasks.push_back(
                    ExecutionTask::ExecuteInheritance{directive->args, Text(), directive->line});
            }
        }
    }
    return tasks;
}

}  // namespace qiml
