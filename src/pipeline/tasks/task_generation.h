#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "pipeline/parser/ast_node.h"
#include "pipeline/tasks/assigned_keys.h"
#include "pipeline/tasks/scope_cache.h"
#include "pipeline/tasks/execution_task.h"
#include "pipeline/tasks/parse_task.h"

namespace qiml {

// Parse and execution tasks of a syntax tree, in statement order. They read the
// tree only and never fail. An assignment gives a ProcessVariable and a
// SetValue for each key it sets (AssignedKeys), in the same order.
std::vector<ParseTask> generate_parse_tasks(std::span<const AstNode> ast);
std::vector<ExecutionTask> generate_execution_tasks(std::span<const AstNode> ast);

// ProcessVariable for the key, then depth first for every field of an inline object.
void emit_assignment_parse_tasks(std::vector<ParseTask>& tasks, const Text& key,
                                 const ValueNode& value, std::size_t line);
// The same, sharing buffers and scope texts with the other statements of one generation.
void emit_assignment_parse_tasks(std::vector<ParseTask>& tasks, const Text& key, const ValueNode& value,
                                 std::size_t line, AssignedKeys& keys, ScopeCache& scopes);

// By exact name: "type", "schema", "derive", anything else (an ExecuteDirective).
ParseTask build_directive_task(const Text& name, const Text& args, std::size_t line);

// "Name = spec" split at the first "=", both parts trimmed; both empty without "=".
ParseTask build_type_task(std::string_view args, std::size_t line);

// The first word is the schema name; the block between the first "{" and the
// last "}" gives the fields as "name:type" joined with ",".
ParseTask build_schema_task(std::string_view args, std::size_t line);

}  // namespace qiml
