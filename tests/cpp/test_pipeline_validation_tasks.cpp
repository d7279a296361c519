// The validation-task executor on hand-made tasks over a hand-filled context.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "error/render_context.h"
#include "pipeline/executor_traits/default_parser_executor.h"
#include "pipeline/executor_traits/default_validate_executor.h"
#include "pipeline_test_support.h"

namespace qiml {
namespace {

ValueNode literal(const char* text) { return ValueNode::make_literal(Text(text)); }

class ValidationTasks : public test::WorkingDirectoryTest {
protected:
    void SetUp() override {
        test::WorkingDirectoryTest::SetUp();
        set_error_render_context("raw_string", "");
        DefaultParserExecutor declare;
        declare.register_schema("Server", "host:string,port*:i32", 1, context);
        declare.register_type("Port", "i32", 2, context);
        for (auto [key, value] : {std::pair{"host", "\"h\""}, {"a", "b"}, {"b", "a"}, {"self", "self"},
                                  {"c", "a"}, {"x", "y"}, {"q", "\"host\""}}) {
            context.set_value(key, value, 3);
        }
    }

    // The one error of a batch of one task, or nothing when it passed.
    std::optional<TaskError> failure_of(ValidationTask task) {
        std::vector<ValidationTask> tasks{std::move(task)};
        TaskExecutionResult result = executor.execute_batch(tasks, context);
        EXPECT_EQ(result.success, result.errors.empty());
        EXPECT_EQ(result.stats, ExecutionStats{});
        if (result.errors.empty()) return std::nullopt;
        EXPECT_EQ(result.errors.size(), 1u);
        return result.errors[0];
    }

    ExecutionContext context{Text("inline")};
    DefaultValidateExecutor executor;
};

TEST_F(ValidationTasks, PassingChecks) {
    std::filesystem::create_directory("dir");
    write_file("here.qiml", "");
    const std::vector<ValidationTask> tasks = {
        ValidationTask::CheckTypeMatch{"p", "12", "i32", 1},
        ValidationTask::CheckTypeMatch{"p", "12", "Port", 1},
        ValidationTask::VerifySchemaExists{"Server", 1},
        ValidationTask::VerifyFileExists{"here.qiml", 1},
        ValidationTask::VerifyFileExists{"dir", 1},
        ValidationTask::ValidateAgainstSchema{"Server", "s", "{ host = 'a', port = 80, extra = 1 }", 1},
        ValidationTask::CheckSchemaCompleteness{"Server", {}, 1},
        ValidationTask::CheckNoCircularReference{"x", 1},     // y is no key
        ValidationTask::CheckNoCircularReference{"q", 1},     // a quoted value names no key
        ValidationTask::CheckNoCircularReference{"absent", 1},
        ValidationTask::CheckDeriveCompleteness{"base.qiml", "", 1},
        ValidationTask::CheckDeriveCompleteness{"base.qiml::Server", "", 1},
        ValidationTask::ValidateListElements{"l", std::make_shared<ValueNode::Items>(ValueNode::Items{literal("1"), literal("2.5")}), "f64", 1},
        ValidationTask::ValidateListElements{"l", std::make_shared<ValueNode::Items>(ValueNode::Items{literal("zz")}), "any", 1},
        ValidationTask::ValidateListElements{"l", std::make_shared<ValueNode::Items>(ValueNode::Items{literal("zz")}), "list", 1},
        ValidationTask::ValidateListElements{"l", std::make_shared<ValueNode::Items>(ValueNode::Items{literal("zz")}), "object", 1},
        ValidationTask::ValidateListElements{"l", std::make_shared<ValueNode::Items>(), "i32", 1},
        ValidationTask::ValidateObjectStructure{"o", std::make_shared<ValueNode::Pairs>(ValueNode::Pairs{{Text("k"), literal("1")}}), 1},
    };
    TaskExecutionResult result = executor.execute_batch(tasks, context);
    EXPECT_TRUE(result.success);
    for (const TaskError& error : result.errors) ADD_FAILURE() << error.task_description.view() << ": " << error.message.view();
}

TEST_F(ValidationTasks, EachFailureNamesItsProblem) {
    struct Case {
        ValidationTask task;
        const char* description;
        // The short message of the error that failed the task, or, for a
        // cycle, its cycle line.
        const char* shown;
    };
    const std::vector<Case> cases = {
        {ValidationTask::CheckTypeMatch{"p", "12", "list<i32>", 4}, "Check type match against 'list<i32>'",
         "Invalid type 'list<i32>': Type not found in registry for key 'p' (got: 12)"},
        {ValidationTask::CheckTypeMatch{"p", "x", "Port", 4}, "Check type match against 'Port'",
         "Invalid type 'Port': Validation failed for key 'p' (got: x)"},
        {ValidationTask::VerifySchemaExists{"Nope", 4}, "Verify schema 'Nope' exists",
         "Key 'Nope' not found (Schema not found in registry)"},
        {ValidationTask::VerifyFileExists{"missing.qiml", 4}, "Verify file 'missing.qiml' exists",
         "IO error: Imported file 'missing.qiml' not found"},
        {ValidationTask::VerifyFileExists{"\"here.qiml\"", 4}, "Verify file '\"here.qiml\"' exists",
         "IO error: Imported file '\"here.qiml\"' not found"},
        {ValidationTask::ValidateAgainstSchema{"Nope", "s", "{ a = 1 }", 4}, "Validate against schema 'Nope'",
         "Schema 'Nope' field 's' (schema): Schema 'Nope' not found"},
        {ValidationTask::CheckSchemaCompleteness{"S", {Text("x"), Text("y")}, 4}, "Check completeness of schema 'S'",
         "Schema 'S' field 'x, y' (required): Schema incomplete: missing required fields: x, y"},
        {ValidationTask::CheckNoCircularReference{"a", 4}, "Check for circular references",
         " = cycle: a -> b\n"},
        {ValidationTask::CheckNoCircularReference{"self", 4}, "Check for circular references",
         " = cycle: self -> self\n"},
        {ValidationTask::CheckNoCircularReference{"c", 4}, "Check for circular references",
         " = cycle: c -> b\n"},
        {ValidationTask::CheckDeriveCompleteness{"base.qiml::Nope::Server", "", 4},
         "Check derive completeness for 'base.qiml::Nope::Server'", "Key 'Nope' not found (schema derivation)"},
        {ValidationTask::CheckDeriveCompleteness{"base.qiml::Server", "srv", 4},
         "Check derive completeness for 'base.qiml::Server'",
         "Schema 'Server' field 'host' (string): Missing required field 'host' from derived schema 'Server'"},
        {ValidationTask::ValidateListElements{"l", std::make_shared<ValueNode::Items>(ValueNode::Items{literal("1"), literal("x"), literal("y")}), "i32", 4},
         "Validate list elements are type 'i32'", "Invalid type 'i32': List element invalid in 'l' (got: x)"},
        {ValidationTask::ValidateListElements{"l", std::make_shared<ValueNode::Items>(ValueNode::Items{ValueNode::make_list({literal("1"), literal("a")})}), "list<f64>", 4},
         "Validate list elements are type 'list<f64>'", "Invalid type 'list<f64>': List element invalid in 'l' (got: [1, a])"},
        {ValidationTask::ValidateObjectStructure{"o", std::make_shared<ValueNode::Pairs>(), 4},
         "Validate inline object structure", "Invalid value: Empty object for key 'o' (expected: non-empty object)"},
    };
    write_file("here.qiml", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        std::optional<TaskError> failure = failure_of(c.task);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->line, 4u);
        EXPECT_EQ(failure->task_description.view(), c.description);
        EXPECT_TRUE(failure->message.view().starts_with("Validation error: error[E")) << failure->message.view();
        const std::string shown =
            std::string_view(c.shown).starts_with(" = ") ? std::string(c.shown) : std::string(" | ") + c.shown + "\n";
        EXPECT_NE(failure->message.view().find(shown), std::string_view::npos)
            << failure->message.view();
        ASSERT_TRUE(failure->qiml_error.has_value());
    }
}

TEST_F(ValidationTasks, ValueRejectionsNestTheInnerRendering) {
    Result<bool> rejected = executor.validate_type_match("p", "x", "Port", context);
    ASSERT_FALSE(rejected.ok());
    const ErrorDiagnostics* diagnostics = rejected.error().diagnostics();
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_TRUE(diagnostics->why.starts_with("error[E012]: invalid value\n --> raw_string:?:?\n")) << diagnostics->why;
    EXPECT_EQ(diagnostics->fix, "Ensure 'x' conforms to type 'Port'");

    Result<bool> schema = executor.validate_against_schema("Server", "s", "{ port = 1 }", context);
    ASSERT_FALSE(schema.ok());
    const auto* error = schema.error().get_if<SchemaValidationError>();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->details.starts_with("error[E004]: schema validation failed\n")) << error->details;
    EXPECT_NE(error->details.find("Missing required field 'host' in inline object for schema 'Server'"),
              std::string::npos);
}

TEST_F(ValidationTasks, FalseAnswerGivesValidationFailed) {
    // No check of the default executor answers false; a stage that does gets
    // the "Validation failed: " record without an error text.
    class Refusing final : public ValidateExecutor {
    public:
        Result<bool> execute_validation(const ValidationTask&, const ExecutionContext&) const override {
            return false;
        }
    };
    std::vector<ValidationTask> tasks{ValidationTask::VerifyFileExists{"f.qiml", 6}};
    TaskExecutionResult result = Refusing().execute_batch(tasks, context);
    EXPECT_FALSE(result.success);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0], (TaskError{6, "Validation failed: Verify file 'f.qiml' exists",
                                           "Verify file 'f.qiml' exists", std::nullopt}));
}

// Nested inline lists: the element types inferred for them.
TEST_F(ValidationTasks, InferredElementTypesWithoutACheckableNamePassAtAnyDepth) {
    const ValueNode empty = ValueNode::make_list({});
    const ValueNode object = ValueNode::make_object({{Text("x"), literal("1")}});
    const ValueNode mixed = ValueNode::make_list({literal("1"), literal("x")});
    struct Case {
        const char* element_type;
        ValueNode item;
    };
    // What "[[[]]]", "[[{x = 1}]]", "[[[1, x]]]" and deeper lists infer.
    const Case passing[] = {
        {"list<list>", ValueNode::make_list({empty})},
        {"list<object>", ValueNode::make_list({object})},
        {"list<list>", ValueNode::make_list({mixed})},
        {"list<list<list>>", ValueNode::make_list({ValueNode::make_list({empty})})},
        {"list<list<object>>", ValueNode::make_list({ValueNode::make_list({object})})},
        {"list<any>", literal("zz")},
    };
    for (const Case& c : passing) {
        SCOPED_TRACE(c.element_type);
        const ValueNode::Items items{c.item, c.item};
        EXPECT_TRUE(executor.validate_list_elements("l", items, c.element_type, context).ok());
    }
    // Element types with a checkable innermost name still check every item.
    const Case failing[] = {
        {"list<list<f64>>", ValueNode::make_list({ValueNode::make_list({literal("a")})})},
        {"list<i32>", ValueNode::make_list({object})},
        {"list<Server>", ValueNode::make_list({object})},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.element_type);
        const ValueNode::Items items{c.item};
        Result<bool> checked = executor.validate_list_elements("l", items, c.element_type, context);
        ASSERT_FALSE(checked.ok());
        EXPECT_EQ(checked.error().get_if<InvalidType>()->details, "List element invalid in 'l'");
    }
}

TEST_F(ValidationTasks, HelpersOfTheDeriveCheck) {
    using Names = std::vector<std::string_view>;
    EXPECT_EQ(DefaultValidateExecutor::derive_schema_names("base.qiml"), Names{});
    EXPECT_EQ(DefaultValidateExecutor::derive_schema_names("base.qiml::A::B"), (Names{"A", "B"}));
    EXPECT_EQ(DefaultValidateExecutor::derive_schema_names("b::::S"), (Names{"", "S"}));
    EXPECT_EQ(DefaultValidateExecutor::derive_schema_names("b::"), (Names{""}));
    EXPECT_EQ(DefaultValidateExecutor::derived_required_key("", "f"), "f");
    EXPECT_EQ(DefaultValidateExecutor::derived_required_key("k", "f"), "k.f");
    EXPECT_TRUE(executor.type_exists(context, "color"));
    EXPECT_TRUE(executor.type_exists(context, "Server"));
    EXPECT_FALSE(executor.type_exists(context, "math::vector3"));
}

TEST_F(ValidationTasks, LongReferenceChainsAndLoopsAcrossABatch) {
    // A chain of n keys into a loop of two: every key of the chain reports the
    // loop's entry, every key of the loop itself; the batch stays linear.
    ExecutionContext chain{Text("inline")};
    const int n = 20000;
    for (int i = 0; i < n; ++i) chain.set_value(Text("k" + std::to_string(i)), Text("k" + std::to_string(i + 1)), 1);
    chain.set_value(Text("k" + std::to_string(n)), Text("loop1"), 1);
    chain.set_value(Text("loop1"), Text("loop2"), 1);
    chain.set_value(Text("loop2"), Text("loop1"), 1);
    std::vector<ValidationTask> tasks;
    for (int i = n; i >= 0; i -= 1) tasks.push_back(ValidationTask::CheckNoCircularReference{Text("k" + std::to_string(i)), 1});
    tasks.push_back(ValidationTask::CheckNoCircularReference{Text("loop2"), 1});
    tasks.push_back(ValidationTask::CheckNoCircularReference{Text("k0"), 1});

    // The memo's answers agree with single walks.
    DefaultValidateExecutor single;
    const std::pair<const char*, const char*> walks[] = {
        {"k0", "k0 -> loop2"}, {"k19999", "k19999 -> loop2"}, {"loop1", "loop1 -> loop2"}, {"loop2", "loop2 -> loop1"}};
    for (const auto& [key, path] : walks) {
        SCOPED_TRACE(key);
        Result<bool> walked = single.check_no_circular_reference(key, chain);
        ASSERT_FALSE(walked.ok());
        EXPECT_EQ(walked.error().get_if<CircularDependency>()->path, path);
    }
    TaskExecutionResult result = executor.execute_batch(tasks, chain);
    ASSERT_EQ(result.errors.size(), tasks.size());
    EXPECT_NE(result.errors.back().message.view().find("cycle: k0 -> loop2"), std::string_view::npos);
    EXPECT_NE(result.errors[result.errors.size() - 2].message.view().find("cycle: loop2 -> loop1"),
              std::string_view::npos);
}

// The check as its rule is written: walk with a visited set, no memo.
std::optional<std::string> naive_cycle(const ValueMap& map, const std::string& key) {
    std::set<std::string> visited;
    std::string current = key;
    while (true) {
        auto it = map.find(std::string_view(current));
        if (it == map.end()) return std::nullopt;
        if (visited.count(current) != 0) return key + " -> " + it->second.str();
        visited.insert(current);
        if (map.find(it->second.view()) == map.end()) return std::nullopt;
        current = it->second.str();
    }
}

TEST_F(ValidationTasks, BatchAnswersMatchTheWrittenRuleOnRandomMaps) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        ExecutionContext refs{Text("inline")};
        const int keys = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < keys; ++i) {
            // Mostly other keys, sometimes a text that names none.
            const int target = static_cast<int>(random() % (keys + 3));
            const std::string value = target < keys ? "k" + std::to_string(target) : "\"v" + std::to_string(target) + "\"";
            refs.set_value(Text("k" + std::to_string(i)), Text(value), 1);
        }
        std::vector<ValidationTask> tasks;
        std::vector<std::string> order;
        for (int n = 0; n < keys + 2; ++n) {
            order.push_back("k" + std::to_string(random() % (keys + 1)));  // some absent, some twice
            tasks.push_back(ValidationTask::CheckNoCircularReference{Text(order.back()), 1});
        }
        std::vector<std::optional<std::string>> expected;
        for (const std::string& key : order) expected.push_back(naive_cycle(refs.map, key));

        // Each task on its own, and the batch with its shared memo.
        std::vector<std::optional<std::string>> single;
        for (const std::string& key : order) {
            Result<bool> one = executor.check_no_circular_reference(key, refs);
            single.push_back(one.ok() ? std::nullopt
                                      : std::optional<std::string>(one.error().get_if<CircularDependency>()->path));
        }
        EXPECT_EQ(single, expected) << "round " << round;

        TaskExecutionResult batch = executor.execute_batch(tasks, refs);
        std::size_t failed = 0;
        for (const auto& cycle : expected) failed += cycle.has_value() ? 1 : 0;
        ASSERT_EQ(batch.errors.size(), failed) << "round " << round;
        std::size_t next = 0;
        for (const auto& cycle : expected) {
            if (!cycle) continue;
            EXPECT_NE(batch.errors[next++].message.view().find(" = cycle: " + *cycle + "\n"), std::string_view::npos)
                << "round " << round;
        }
    }
}

TEST_F(ValidationTasks, ClearChainsPass) {
    ExecutionContext chain{Text("inline")};
    for (int i = 0; i < 100; ++i) chain.set_value(Text("c" + std::to_string(i)), Text("c" + std::to_string(i + 1)), 1);
    std::vector<ValidationTask> tasks;
    for (int i = 0; i < 100; ++i) tasks.push_back(ValidationTask::CheckNoCircularReference{Text("c" + std::to_string(i)), 1});
    EXPECT_TRUE(executor.execute_batch(tasks, chain).success);
    EXPECT_TRUE(executor.check_no_circular_reference("c0", chain).ok());
}

}  // namespace
}  // namespace qiml
