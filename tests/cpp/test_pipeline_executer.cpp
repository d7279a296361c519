// The executer on hand-made tasks: every task kind and the map's move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/executer/default_executer.h"
#include "pipeline/executor_traits/default_parser_executor.h"
#include "pipeline_test_support.h"

namespace qiml {
namespace {

using test::sorted_pairs;
using Pairs = std::vector<std::pair<std::string, std::string>>;

class Executer : public ::testing::Test {
protected:
    void SetUp() override {
        DefaultParserExecutor declare;
        declare.register_schema("Cfg", "host:string,port*:i32,tags*:list<i32>,when*:time::datetime", 1, context);
        declare.register_schema("Net", "mask*:i32,host*:color", 2, context);
    }
    Status run(const ExecutionTask& task) { return executer.execute_task(task, map, context); }
    void put(const char* key, const char* value) { map.insert_or_assign(Text(key), Text(value)); }

    ExecutionContext context{Text("inline")};
    ValueMap map;
    DefaultExecuter executer;
};

TEST_F(Executer, SetAndMergeValues) {
    put("m", "a");
    put("e", "");
    ASSERT_TRUE(run(ExecutionTask::SetValue{"s", "1", 1}).ok());
    ASSERT_TRUE(run(ExecutionTask::SetValue{"s", "2", 2}).ok());
    ASSERT_TRUE(run(ExecutionTask::MergeValue{"m", "b", 3}).ok());
    ASSERT_TRUE(run(ExecutionTask::MergeValue{"e", "b", 4}).ok());
    ASSERT_TRUE(run(ExecutionTask::MergeValue{"new", "b", 5}).ok());
    EXPECT_EQ(sorted_pairs(map), (Pairs{{"e", "b"}, {"m", "a b"}, {"new", "b"}, {"s", "2"}}));
}

TEST_F(Executer, InheritanceFillsDefaultsUnderTheChildKey) {
    struct Case {
        const char* name;
        ExecutionTask::ExecuteInheritance task;
        Pairs expected;
    };
    const Case cases[] = {
        {"an unknown schema is skipped", {"base.qiml::Nope::Net", "", 1}, {{"host", "x"}, {"mask", "0"}}},
        {"no schema names", {"base.qiml", "", 1}, {{"host", "x"}}},
        {"first schema supplies a key", {"base.qiml::Cfg::Net", "", 1},
         {{"host", "x"}, {"mask", "0"}, {"port", "0"}, {"tags", "[]"}}},
        {"child key prefixes the fields", {"base.qiml::Net", "srv", 1},
         {{"host", "x"}, {"srv.host", "#000000"}, {"srv.mask", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map.clear();
        put("host", "x");
        ASSERT_TRUE(run(c.task).ok());
        EXPECT_EQ(sorted_pairs(map), c.expected);
    }
}

TEST_F(Executer, ApplySchemaChecksFieldsUnderEachRootKey) {
    put("a.host", "\"h\"");
    put("a.port", "80");
    put("b.host", "\"h\"");
    put("b.port", "eighty");
    put("c.port", "1");
    struct Case {
        std::vector<Text> roots;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {{"a"}, std::nullopt},
        {{"a", "b"},
         "Schema 'Cfg' field 'port' (i32): Type mismatch for field 'port': Invalid value: 'eighty' cannot be parsed "
         "as i32 (expected: 32-bit signed integer)"},
        {{"c"}, "Schema 'Cfg' field 'host' (string): Missing required field 'host'"},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        Status status = run(ExecutionTask::ApplySchema{"Cfg", c.roots, 1});
        EXPECT_EQ(status.ok() ? std::nullopt : std::optional<std::string>(status.error().short_message()), c.message);
    }
    Status missing = run(ExecutionTask::ApplySchema{"Nope", {"a"}, 1});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().short_message(), "Key 'Nope' not found (schema registry)");
    EXPECT_EQ(missing.error().diagnostics()->why, "Schema 'Nope' does not exist");
}

TEST_F(Executer, ResolveReferenceCopiesOrFailsLeavingTheMap) {
    put("target", "v");
    ASSERT_TRUE(run(ExecutionTask::ResolveReference{"source", "target", 1}).ok());
    EXPECT_EQ(map.at(Text("source")).view(), "v");

    const Pairs before = sorted_pairs(map);
    Status failed = run(ExecutionTask::ResolveReference{"s", "gone", 1});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().short_message(), "Key 'gone' not found (Reference target 'gone' not found when resolving 's')");
    EXPECT_EQ(sorted_pairs(map), before);
}

TEST_F(Executer, KeysJoinWithADot) {
    EXPECT_EQ(DefaultExecuter::build_full_key("", "f").view(), "f");
    EXPECT_EQ(DefaultExecuter::build_full_key("a.b", "f").view(), "a.b.f");
    EXPECT_EQ(DefaultExecuter::child_field_key("k", "f").view(), "k.f");
}

TEST(ExecuterStage, MovesTheMapOutAndBackOrDropsItOnFailure) {
    ExecutionDescriptor descriptor({}, Text("inline"));
    descriptor.context_mut().set_value("a", "1", 1);
    descriptor.add_execution_tasks({ExecutionTask::SetValue{"b", "2", 2}});
    ASSERT_TRUE(DefaultExecuter().execute(descriptor).ok());
    EXPECT_EQ(sorted_pairs(descriptor.context().map), (Pairs{{"a", "1"}, {"b", "2"}}));

    descriptor.add_execution_tasks({ExecutionTask::ResolveReference{"c", "gone", 3},
                                    ExecutionTask::SetValue{"d", "4", 4}});
    Status failed = DefaultExecuter().execute(descriptor);
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().is<NotFound>());
    EXPECT_TRUE(descriptor.context().map.empty());
}

}  // namespace
}  // namespace qiml
