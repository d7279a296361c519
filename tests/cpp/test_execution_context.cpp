#include "pipeline/execution_descriptor/execution_context.h"

#include <gtest/gtest.h>

#include <string>

#include "pipeline/execution_descriptor/pipeline_maps.h"

namespace qiml {
namespace {

TEST(ExecutionContext, NewContextHoldsOnlyTheBuiltinEntries) {
    ExecutionContext context("inline");
    EXPECT_EQ(context.source.view(), "inline");
    EXPECT_TRUE(context.map.empty());
    EXPECT_TRUE(context.schemas.empty());
    EXPECT_TRUE(context.commands.empty());
    EXPECT_TRUE(context.key_line_map.empty());
    EXPECT_TRUE(context.visited_keys.empty());
    EXPECT_TRUE(context.imported_files.empty());
    ASSERT_EQ(context.scope_stack.size(), 1u);
    EXPECT_EQ(context.scope_stack[0].view(), "root");

    struct Builtin {
        const char* name;
        const char* default_value;
    };
    const Builtin builtins[] = {
        {"i32", "0"}, {"f64", "0"}, {"bool", "false"}, {"string", "\"\""}, {"color", "#000000"},
    };
    ASSERT_EQ(context.types.size(), std::size(builtins));
    for (const Builtin& builtin : builtins) {
        SCOPED_TRACE(builtin.name);
        auto it = context.types.find(std::string_view(builtin.name));
        ASSERT_NE(it, context.types.end());
        const TypeInfo& info = it->second;
        EXPECT_EQ(info.name.view(), builtin.name);
        EXPECT_EQ(info.spec.view(), builtin.name);
        EXPECT_FALSE(info.validator.has_value());
        ASSERT_TRUE(info.default_value.has_value());
        EXPECT_EQ(info.default_value->view(), builtin.default_value);
        EXPECT_TRUE(info.metadata.empty());
        EXPECT_EQ(info.line, 0u);
    }
}

TEST(ExecutionContext, DefaultValueForTypeLooksUpTheExactName) {
    ExecutionContext context("inline");
    struct Case {
        const char* type_name;
        std::optional<std::string_view> expected;
    };
    const Case cases[] = {
        {"string", "\"\""},  // the two quote characters
        {"color", "#000000"},
        {"bool", "false"},
        {"I32", std::nullopt},
        {"i32 ", std::nullopt},
        {"list<i32>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type_name);
        EXPECT_EQ(context.default_value_for_type(c.type_name), c.expected);
    }
}

TEST(ExecutionContext, DefaultValueForTypeDoesNotFollowAliases) {
    ExecutionContext context("inline");
    TypeInfo alias;
    alias.name = "Count";
    alias.spec = "i32";
    alias.line = 2;
    context.register_type(std::move(alias));
    EXPECT_EQ(context.default_value_for_type("Count"), std::nullopt);

    TypeInfo list_type;
    list_type.name = "list<physics::kilogram>";
    list_type.spec = "list<physics::kilogram>";
    list_type.default_value = Text("[]");
    list_type.line = 3;
    context.register_type(std::move(list_type));
    EXPECT_EQ(context.default_value_for_type("list<physics::kilogram>"), "[]");
}

TEST(ExecutionContext, RegisteringABuiltinNameReplacesTheBuiltinEntry) {
    ExecutionContext context("inline");
    TypeInfo alias;
    alias.name = "i32";
    alias.spec = "f64";
    alias.line = 4;
    context.register_type(std::move(alias));

    ASSERT_EQ(context.types.size(), 5u);
    const TypeInfo& info = context.types.at(std::string_view("i32"));
    EXPECT_EQ(info.spec.view(), "f64");
    EXPECT_EQ(info.line, 4u);
    EXPECT_FALSE(info.default_value.has_value());
    EXPECT_EQ(context.default_value_for_type("i32"), std::nullopt);

    // Registering the defaults again restores the built-in entries.
    context.register_builtin_type_defaults();
    EXPECT_EQ(context.types.at(std::string_view("i32")).spec.view(), "i32");
    EXPECT_EQ(context.default_value_for_type("i32"), "0");
    EXPECT_EQ(context.types.size(), 5u);
}

TEST(ExecutionContext, SetValueKeepsTheLastValueAndLine) {
    ExecutionContext context("inline");
    const std::string long_key = "server.connection.pool.maximum_size";  // not stored inline
    context.set_value("name", "first", 3);
    context.set_value(Text(long_key), "10", 5);
    context.set_value("name", "second", 7);
    context.set_value(Text(long_key), "a value long enough to be shared", 9);

    EXPECT_EQ(context.map.size(), 2u);
    EXPECT_EQ(context.map.at(std::string_view("name")).view(), "second");
    EXPECT_EQ(context.key_line_map.line_of("name"), 7u);
    EXPECT_EQ(context.map.at(std::string_view(long_key)).view(), "a value long enough to be shared");
    EXPECT_EQ(context.key_line_map.line_of(long_key), 9u);
    EXPECT_EQ(context.key_line_map.line_of("absent"), std::nullopt);
}

TEST(ExecutionContext, SetValueKeepsEmptyKeysAndValuesAsGiven) {
    ExecutionContext context("inline");
    context.set_value("", "", 1);
    context.set_value(Text(std::string_view("a\0b", 3)), "x", 2);
    EXPECT_EQ(context.map.at(std::string_view("")).view(), "");
    EXPECT_EQ(context.map.at(std::string_view("a\0b", 3)).view(), "x");
    EXPECT_EQ(context.map.count(std::string_view("a")), 0u);
}

TEST(ExecutionContext, RegisteringASchemaAgainReplacesItWhole) {
    ExecutionContext context("inline");
    SchemaInfo first;
    first.name = "Server";
    first.fields.emplace("host", SchemaFieldSpec{"string", false});
    first.fields.emplace("port", SchemaFieldSpec{"i32", true});
    first.line = 1;
    context.register_schema(std::move(first));

    SchemaInfo second;
    second.name = "Server";
    second.fields.emplace("address", SchemaFieldSpec{"string", false});
    second.line = 6;
    context.register_schema(std::move(second));

    ASSERT_EQ(context.schemas.size(), 1u);
    const SchemaInfo& schema = context.schemas.at(std::string_view("Server"));
    EXPECT_EQ(schema.line, 6u);
    ASSERT_EQ(schema.fields.size(), 1u);
    EXPECT_EQ(schema.fields.count(std::string_view("host")), 0u);
    EXPECT_EQ(schema.fields.at(std::string_view("address")).first.view(), "string");
    EXPECT_FALSE(schema.fields.at(std::string_view("address")).second);
}

TEST(ExecutionContext, PopScopeNeverRemovesRoot) {
    ExecutionContext context("inline");
    context.pop_scope();
    ASSERT_EQ(context.scope_stack.size(), 1u);
    EXPECT_EQ(context.scope_stack.back().view(), "root");

    context.push_scope("a");
    context.push_scope("b");
    EXPECT_EQ(context.scope_stack.size(), 3u);
    EXPECT_EQ(context.scope_stack.back().view(), "b");
    context.pop_scope();
    EXPECT_EQ(context.scope_stack.back().view(), "a");
    context.pop_scope();
    context.pop_scope();
    context.pop_scope();
    ASSERT_EQ(context.scope_stack.size(), 1u);
    EXPECT_EQ(context.scope_stack.back().view(), "root");
}

TEST(ExecutionContext, ImportsAreRecordedOnceAndComparedExactly) {
    ExecutionContext context("inline");
    EXPECT_FALSE(context.is_imported("base.qim"));
    context.record_import("base.qim");
    context.record_import("base.qim");
    EXPECT_EQ(context.imported_files.size(), 1u);
    EXPECT_TRUE(context.is_imported("base.qim"));
    for (const char* other : {"Base.qim", " base.qim", "base.qim ", "./base.qim", "\"base.qim\""}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(context.is_imported(other));
    }
}

TEST(ExecutionContext, ContextsAreIndependent) {
    ExecutionContext first("a");
    ExecutionContext second("b");
    first.set_value("k", "v", 1);
    first.record_import("f.qim");
    EXPECT_TRUE(second.map.empty());
    EXPECT_FALSE(second.is_imported("f.qim"));
}

TEST(PipelineMaps, EveryNewMapIsEmptyAndKeyedAfresh) {
    auto a = new_pipeline_map<Text>();
    auto b = new_pipeline_map<Text>();
    auto c = new_pipeline_hash_map<SchemaInfo>();
    auto d = new_pipeline_hash_map<SchemaInfo>();
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(c.empty());
    EXPECT_NE(a.hash_function().key, b.hash_function().key);
    EXPECT_NE(c.hash_function().key, d.hash_function().key);
    EXPECT_NE(a.hash_function().key, c.hash_function().key);
}

}  // namespace
}  // namespace qiml
