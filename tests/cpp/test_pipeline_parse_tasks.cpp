// The parse-task executor on hand-made tasks: every variant and the batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "error/render_context.h"
#include "pipeline/execution_descriptor/execution_context.h"
#include "pipeline/executor_traits/default_parser_executor.h"

namespace qiml {
namespace {

struct ParseTaskRun {
    std::pmr::monotonic_buffer_resource arena;
    ExecutionContext context{Text("inline")};
    DefaultParserExecutor executor;

    TaskExecutionResult batch(const std::vector<ParseTask>& tasks) {
        return executor.execute_batch(tasks, arena, context);
    }
};

TEST(ParseTaskExecutor, UnknownDirectiveFailsItsTaskButNotTheBatch) {
    set_error_render_context("raw_string", "@foo\n@type n = i32\n");
    ParseTaskRun run;
    TaskExecutionResult result = run.batch({ParseTask::ExecuteDirective{"foo", "", 1},
                                            ParseTask::RegisterType{"n", "i32", 2}});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.stats, ExecutionStats{});
    ASSERT_EQ(result.errors.size(), 1u);
    const TaskError& failure = result.errors[0];
    EXPECT_EQ(failure.line, 1u);
    EXPECT_EQ(failure.task_description.view(), "Execute directive '@foo'");
    EXPECT_EQ(failure.message.view(),
              "Parse error: error[E002]: parse error\n"
              " --> raw_string:1:1\n"
              " |\n"
              " 1 | @foo\n"
              " | ^ Unknown directive: @foo\n"
              " | ^-- here\n"
              " |\n"
              " help: Known directives: @import, @derive, @schema, @type\n");
    ASSERT_TRUE(failure.qiml_error.has_value());
    EXPECT_NE(failure.qiml_error->view().find("content: \"@foo \""), std::string_view::npos)
        << "the content ends in a blank when there are no arguments";
    EXPECT_NE(run.context.types.find(std::string_view("n")), run.context.types.end());
}

TEST(ParseTaskExecutor, OnlyImportAndDeriveAreKnownDirectives) {
    DefaultParserExecutor executor;
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {{"import", true}, {"derive", true}, {"Import", false}, {"schema", false},
                          {"type", false},  {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status status = executor.execute_directive(c.name, "x", 4);
        EXPECT_EQ(status.ok(), c.ok);
        if (!status.ok()) {
            const auto* error = status.error().get_if<ParseError>();
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->line, 4u);
            EXPECT_EQ(error->content, std::string("@") + c.name + " x");
            EXPECT_EQ(error->details, std::string("Unknown directive: @") + c.name);
            ASSERT_NE(status.error().diagnostics(), nullptr);
            EXPECT_EQ(status.error().diagnostics()->why, std::string("Directive '@") + c.name + "' is not recognized");
        }
    }
}

TEST(ParseTaskExecutor, SchemaFieldsParseWithOptionalMarkers) {
    struct Case {
        const char* fields;
        std::vector<std::tuple<std::string, std::string, bool>> expected;
    };
    const Case cases[] = {
        {"a*:i32,b:list<f64>,c:math::vector3",
         {{"a", "i32", true}, {"b", "list<f64>", false}, {"c", "math::vector3", false}}},
        {"a**:i32", {{"a", "i32", true}}},
        {" b ** : i32 ", {{"b", "i32", true}}},
        {"a,b:", {{"b", "", false}}},  // no ":" is skipped; an empty type is kept
        {":i32", {{"", "i32", false}}},
        {"x:i32,x*:f64", {{"x", "f64", true}}},  // a later piece replaces
        {"a:list<time::datetime>,", {{"a", "list<time::datetime>", false}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        TextMap<SchemaFieldSpec> table = DefaultParserExecutor::parse_schema_fields(c.fields);
        std::vector<std::tuple<std::string, std::string, bool>> got;
        for (const auto& [name, spec] : table) got.emplace_back(name.str(), spec.first.str(), spec.second);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ParseTaskExecutor, SchemaRegistersItsListTypesAndItsOwnTypeEntry) {
    ParseTaskRun run;
    // An earlier @type of a list name keeps its entry; a new list name gets one.
    run.executor.register_type("list<f64>", "list<i32>", 1, run.context);
    TaskExecutionResult result =
        run.batch({ParseTask::RegisterSchema{"S", "a*:i32,b:list<f64>,c:list<list<i32>>", 5}});
    ASSERT_TRUE(result.success);

    const SchemaInfo& schema = run.context.schemas.at(Text("S"));
    EXPECT_EQ(schema.line, 5u);
    EXPECT_EQ(schema.fields.size(), 3u);
    const TypeInfo& marker = run.context.types.at(Text("S"));
    EXPECT_EQ(marker.spec.view(), "schema");
    EXPECT_EQ(marker.default_value, std::optional<Text>("{}"));
    EXPECT_EQ(marker.line, 5u);

    const TypeInfo& kept = run.context.types.at(Text("list<f64>"));
    EXPECT_EQ(kept.spec.view(), "list<i32>");
    EXPECT_EQ(kept.line, 1u);
    const TypeInfo& added = run.context.types.at(Text("list<list<i32>>"));
    EXPECT_EQ(added.spec.view(), "list<list<i32>>");
    EXPECT_EQ(added.default_value, std::optional<Text>("[]"));
    EXPECT_EQ(added.line, 5u);
    // Only the whole type is registered, not its element list type.
    EXPECT_EQ(run.context.types.count(std::string_view("list<i32>")), 0u);
}

TEST(ParseTaskExecutor, TypeRegistrationDefaultsOnlyForListSpecs) {
    struct Case {
        const char* name;
        const char* spec;
        std::optional<Text> default_value;
    };
    const Case cases[] = {
        {"ids", "list<i32>", Text("[]")},
        {"name", "string", std::nullopt},
        {"odd", " list<i32>", std::nullopt},  // the type spec is tested untrimmed
        {"caps", "List<i32>", std::nullopt},
        {"i32", "f64", std::nullopt},  // replaces the built-in entry
    };
    ParseTaskRun run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.executor.register_type(c.name, c.spec, 9, run.context);
        const TypeInfo& info = run.context.types.at(Text(c.name));
        EXPECT_EQ(info.spec.view(), c.spec);
        EXPECT_EQ(info.default_value, c.default_value);
        EXPECT_EQ(info.line, 9u);
    }
}

TEST(ParseTaskExecutor, VariablesScopesAndModuleReferences) {
    ParseTaskRun run;
    TaskExecutionResult result = run.batch({
        ParseTask::ProcessVariable{"a", "1", "root", 1},
        ParseTask::ProcessVariable{"a", "2", "root", 3},
        ParseTask::ManageScope{"root::a", true, 4},
        ParseTask::RegisterSchema{"Known", "x:i32", 5},
        ParseTask::ResolveModuleReference{"Known", "root", 6},
        ParseTask::ResolveModuleReference{"nowhere", "root::a", 7},
        ParseTask::ManageScope{"root::a", false, 8},
        ParseTask::ManageScope{"root", false, 9},
    });
    EXPECT_EQ(run.context.map.at(Text("a")).view(), "2");
    EXPECT_EQ(run.context.key_line_map.line_of("a"), 3u);
    ASSERT_EQ(run.context.scope_stack.size(), 1u);
    EXPECT_EQ(run.context.scope_stack[0].view(), "root");

    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].line, 7u);
    EXPECT_EQ(result.errors[0].task_description.view(), "Resolve module reference 'nowhere'");
    EXPECT_NE(result.errors[0].message.view().find("Key 'nowhere' not found (module reference in scope 'root::a')"),
              std::string_view::npos);

    run.context.record_import(Text("lib.qiml"));
    EXPECT_TRUE(run.executor.resolve_module_reference("lib.qiml", "root", run.context).ok());
}

}  // namespace
}  // namespace qiml
