#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_table_test_support.h"
#include "pipeline/lexer/default_lexer.h"
#include "pipeline/parser/default_parser.h"
#include "pipeline/tasks/scope_from_key.h"
#include "pipeline/tasks/task_execution_result.h"
#include "pipeline/tasks/task_generation.h"
#include "pipeline/tasks/validation_task.h"
#include "syntax_test_support.h"

namespace qiml {
namespace {

using PT = ParseTask;
using ET = ExecutionTask;

using test::parse_ok;

struct TaskCase {
    const char* name;
    std::string input;
    std::vector<ParseTask> parse_tasks;
    std::vector<ExecutionTask> execution_tasks;
};

void PrintTo(const TaskCase& c, std::ostream* os) { test::print_case(c.name, c.input, os); }

class TaskGeneration : public ::testing::TestWithParam<TaskCase> {};

TEST_P(TaskGeneration, ParseAndExecutionTasks) {
    const TaskCase& c = GetParam();
    const auto ast = parse_ok(c.input);
    const DefaultParser parser;
    EXPECT_EQ(parser.generate_parse_tasks(ast), c.parse_tasks);
    EXPECT_EQ(parser.generate_execution_tasks(ast), c.execution_tasks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TaskGeneration,
    ::testing::Values(
        TaskCase{"Literal", "a = 1", {PT::ProcessVariable{"a", "1", "root", 1}}, {ET::SetValue{"a", "1", 1}}},
        TaskCase{"DottedKeyScope", "server.port = 80",
                 {PT::ProcessVariable{"server.port", "80", "root::server", 1}},
                 {ET::SetValue{"server.port", "80", 1}}},
        TaskCase{"ObjectDepthFirst", "\na = { x = 1, y = { z = 2 } }",
                 {PT::ProcessVariable{"a", "{ x = 1, y = { z = 2 } }", "root", 2},
                  PT::ProcessVariable{"a.x", "1", "root::a", 2},
                  PT::ProcessVariable{"a.y", "{ z = 2 }", "root::a", 2},
                  PT::ProcessVariable{"a.y.z", "2", "root::a::y", 2}},
                 {ET::SetValue{"a", "{ x = 1, y = { z = 2 } }", 2}, ET::SetValue{"a.x", "1", 2},
                  ET::SetValue{"a.y", "{ z = 2 }", 2}, ET::SetValue{"a.y.z", "2", 2}}},
        TaskCase{"ObjectSiblingsAfterNested", "a = { p = { q = 1 }, r = 2 }",
                 {PT::ProcessVariable{"a", "{ p = { q = 1 }, r = 2 }", "root", 1},
                  PT::ProcessVariable{"a.p", "{ q = 1 }", "root::a", 1},
                  PT::ProcessVariable{"a.p.q", "1", "root::a::p", 1},
                  PT::ProcessVariable{"a.r", "2", "root::a", 1}},
                 {ET::SetValue{"a", "{ p = { q = 1 }, r = 2 }", 1}, ET::SetValue{"a.p", "{ q = 1 }", 1},
                  ET::SetValue{"a.p.q", "1", 1}, ET::SetValue{"a.r", "2", 1}}},
        TaskCase{"ListItemsNotVisited", "a = [1, { b = 2 }]",
                 {PT::ProcessVariable{"a", "[1, { b = 2 }]", "root", 1}},
                 {ET::SetValue{"a", "[1, { b = 2 }]", 1}}},
        TaskCase{"Type", "@type Port = i32", {PT::RegisterType{"Port", "i32", 1}}, {}},
        TaskCase{"TypeWithoutAssign", "@type Port", {PT::RegisterType{"", "", 1}}, {}},
        TaskCase{"TypeSplitsAtFirstAssign", "@type A = B = C", {PT::RegisterType{"A", "B = C", 1}}, {}},
        TaskCase{"Schema", "@schema Point { x: f64, y*: f64 }",
                 {PT::RegisterSchema{"Point", "x:f64,y*:f64", 1}}, {}},
        TaskCase{"SchemaEmptyType", "@schema P { a: i32, c: }",
                 {PT::RegisterSchema{"P", "a:i32,c:", 1}}, {}},
        TaskCase{"MultiLineSchema", "@schema S {\n a: i32\n b*: f64\n}",
                 {PT::RegisterSchema{"S", "a:i32,b*:f64", 1}}, {}},
        TaskCase{"Derive", "@derive base.qiml::Point",
                 {PT::ResolveDeriveImport{"base.qiml::Point", 1}},
                 {ET::ExecuteInheritance{"base.qiml::Point", "", 1}}},
        TaskCase{"Import", "@import other.qiml",
                 {PT::ExecuteDirective{"import", "other.qiml", 1}},
                 {ET::ImportFile{"other.qiml", "merge", 1}}},
        TaskCase{"QuotedImportKeepsQuotes", "@import \"a.qiml\"",
                 {PT::ExecuteDirective{"import", "\"a.qiml\"", 1}},
                 {ET::ImportFile{"\"a.qiml\"", "merge", 1}}},
        TaskCase{"OtherDirective", "@foo bar", {PT::ExecuteDirective{"foo", "bar", 1}}, {}},
        TaskCase{"NamesAreCaseSensitive", "@Import x\n@TYPE a = b",
                 {PT::ExecuteDirective{"Import", "x", 1}, PT::ExecuteDirective{"TYPE", "a = b", 2}}, {}},
        TaskCase{"StatementOrder", "a = 1\n@import x\nb = 2",
                 {PT::ProcessVariable{"a", "1", "root", 1}, PT::ExecuteDirective{"import", "x", 2},
                  PT::ProcessVariable{"b", "2", "root", 3}},
                 {ET::SetValue{"a", "1", 1}, ET::ImportFile{"x", "merge", 2}, ET::SetValue{"b", "2", 3}}}),
    test::CaseName());

TEST(SchemaTask, FieldText) {
    struct Case {
        std::string args;
        std::string name;
        std::string fields;
    };
    const std::vector<Case> cases = {
        {"Point { x: f64 , y*: f64 }", "Point", "x:f64,y*:f64"},
        {"  S\t{a:i32}", "S", "a:i32"},
        {"S{a:i32}", "S{a:i32}", "a:i32"},   // the name is the first blank-separated word
        {"S { a: i32 } }", "S", "a:i32 }"},  // up to the last "}"
        {"S { : i32, a: i32 }", "S", "a:i32"}, // no name: dropped
        {"S } a: i32 {", "S", ""},           // no "}" after the "{"
        {"S a: i32", "S", ""},               // no block
        {"", "", ""},
        {"S { a: map: x }", "S", "a:map: x"}, // split at the first ":"
    };
    for (const auto& c : cases) {
        auto task = build_schema_task(c.args, 7);
        const auto* schema = task.get_if<PT::RegisterSchema>();
        ASSERT_NE(schema, nullptr);
        EXPECT_EQ(schema->schema_name.view(), c.name) << c.args;
        EXPECT_EQ(schema->fields.view(), c.fields) << c.args;
        EXPECT_EQ(task.line(), 7u);
    }
}

TEST(ScopeFromKey, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a", "root"},          {"a.b", "root::a"}, {"a.b.c", "root::a::b"},
        {".a", "root::"},       {"a.", "root::a"},  {"", "root"},
        {"a..b", "root::a::"},  {"a b.c", "root::a b"},
    };
    for (const auto& [key, scope] : cases) EXPECT_EQ(scope_from_key(key).view(), scope) << key;
}

TEST(TaskDescriptions, ParseTasks) {
    const std::vector<std::pair<ParseTask, std::string>> cases = {
        {PT::ResolveModuleReference{"m", "root", 1}, "Resolve module reference 'm'"},
        {PT::ResolveDeriveImport{"b.qiml::P", 1}, "Resolve derive import 'b.qiml::P'"},
        {PT::ProcessVariable{"a.b", "1", "root::a", 1}, "Process variable 'a.b'"},
        {PT::ManageScope{"root::a", true, 1}, "Enter scope 'root::a'"},
        {PT::ManageScope{"root::a", false, 1}, "Exit scope 'root::a'"},
        {PT::ExecuteDirective{"foo", "bar", 1}, "Execute directive '@foo'"},
        {PT::RegisterType{"Port", "i32", 1}, "Register type 'Port'"},
        {PT::RegisterSchema{"Point", "x:f64", 1}, "Register schema 'Point'"},
    };
    for (const auto& [task, text] : cases) EXPECT_EQ(task.description(), text);
}

TEST(TaskDescriptions, ValidationTasks) {
    using VT = ValidationTask;
    const std::vector<std::pair<ValidationTask, std::string>> cases = {
        {VT::CheckTypeMatch{"k", "v", "i32", 1}, "Check type match against 'i32'"},
        {VT::VerifySchemaExists{"S", 1}, "Verify schema 'S' exists"},
        {VT::VerifyFileExists{"a.qiml", 1}, "Verify file 'a.qiml' exists"},
        {VT::ValidateAgainstSchema{"S", "k", "v", 1}, "Validate against schema 'S'"},
        {VT::CheckSchemaCompleteness{"S", {"a"}, 1}, "Check completeness of schema 'S'"},
        {VT::CheckNoCircularReference{"k", 1}, "Check for circular references"},
        {VT::CheckDeriveCompleteness{"b.qiml", "", 1}, "Check derive completeness for 'b.qiml'"},
        {VT::ValidateListElements{"k", nullptr, "list<f64>", 1}, "Validate list elements are type 'list<f64>'"},
        {VT::ValidateObjectStructure{"k", nullptr, 1}, "Validate inline object structure"},
    };
    for (const auto& [task, text] : cases) EXPECT_EQ(task.description(), text);
}

TEST(TaskLines, EveryVariantCarriesItsLine) {
    EXPECT_EQ(PT(PT::ManageScope{"s", true, 9}).line(), 9u);
    EXPECT_EQ(ValidationTask(ValidationTask::VerifySchemaExists{"S", 8}).line(), 8u);
    EXPECT_EQ(ET(ET::ResolveReference{"a", "b", 7}).line(), 7u);
    EXPECT_EQ(ET(ET::ApplySchema{"S", {"k"}, 6}).line(), 6u);
}

TEST(ExecutionStatsRecord, StartsAtZero) {
    const ExecutionStats stats;
    EXPECT_EQ(stats, (ExecutionStats{0, 0, 0, 0, 0, 0}));
    const TaskExecutionResult result;
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(result.stats, ExecutionStats{});
}

}  // namespace
}  // namespace qiml
