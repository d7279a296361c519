// A key written several times, by dotted assignments or as a field of an
// inline object at any depth, holds its last assignment in document order,
// and that value is the one the checks saw.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "pipeline/parser/default_parser.h"
#include "pipeline_test_support.h"
#include "syntax_test_support.h"

namespace qiml {
namespace {

using test::evaluate;
using test::MapCase;

TEST(LastAssignment, WinsWhicheverWayTheKeyIsWritten) {
    const MapCase cases[] = {
        {"dotted, then object", "a.x = 2\na = { x = 1 }", {{"a", "{ x = 1 }"}, {"a.x", "1"}}},
        {"object, then dotted", "a = { x = 1 }\na.x = 2", {{"a", "{ x = 1 }"}, {"a.x", "2"}}},
        {"deep dotted, then nested object", "a.b.c = 1\na = { b = { c = 2 } }",
         {{"a", "{ b = { c = 2 } }"}, {"a.b", "{ c = 2 }"}, {"a.b.c", "2"}}},
        {"nested object, then deep dotted", "a = { b = { c = 2 } }\na.b.c = 1",
         {{"a", "{ b = { c = 2 } }"}, {"a.b", "{ c = 2 }"}, {"a.b.c", "1"}}},
        {"dotted object, then outer object", "a.b = { c = 3 }\na = { b = { c = 4 } }",
         {{"a", "{ b = { c = 4 } }"}, {"a.b", "{ c = 4 }"}, {"a.b.c", "4"}}},
        {"repeated objects keep the fields only the first sets",
         "a = { x = 1, y = 2 }\na = { x = 3 }", {{"a", "{ x = 3 }"}, {"a.x", "3"}, {"a.y", "2"}}},
        {"a field repeated inside one object", "a.x = 0\na = { x = 1, x = 2 }",
         {{"a", "{ x = 1, x = 2 }"}, {"a.x", "2"}}},
        {"a literal after an object keeps the object's fields", "a = { x = 1 }\na = 5",
         {{"a", "5"}, {"a.x", "1"}}},
    };
    test::expect_evaluated_maps(cases);
}

class LastAssignmentFiles : public test::WorkingDirectoryTest {};

TEST_F(LastAssignmentFiles, ImportsAndDeriveDefaultsFillOnlyKeysTheDocumentLeavesAbsent) {
    write_file("lib.qiml", "a.x = lib\nb = lib\n");
    write_file("shadowed.qiml", "a.x = 2\na = { x = 1 }\n");
    write_file("base.qiml", "@schema S { a.x*: i32, a.y*: i32 }\n");
    const MapCase cases[] = {
        {"an object field beats an import before it", "@import lib.qiml\na = { x = 1 }",
         {{"a", "{ x = 1 }"}, {"a.x", "1"}, {"b", "lib"}}},
        {"an object field beats an import after it", "a = { x = 1 }\n@import lib.qiml",
         {{"a", "{ x = 1 }"}, {"a.x", "1"}, {"b", "lib"}}},
        {"an imported file's own last assignment", "@import shadowed.qiml",
         {{"a", "{ x = 1 }"}, {"a.x", "1"}}},
        {"a derive default fills only the absent field", "@derive base.qiml::S\na = { x = 5 }",
         {{"a", "{ x = 5 }"}, {"a.x", "5"}, {"a.y", "0"}}},
    };
    test::expect_evaluated_maps(cases);
}

TEST(LastAssignment, TheCheckedValueIsTheValueReturned) {
    struct Case {
        const char* name;
        const char* text;
        const char* checked_value;  // null: the document is rejected
    };
    const Case cases[] = {
        {"invalid dotted value replaced by a valid object field",
         "@schema S { a.x: i32 }\na.x = oops\na = { x = 1 }", "1"},
        {"invalid object field replaced by a valid dotted value",
         "@schema S { a.x: i32 }\na = { x = oops }\na.x = 1", "1"},
        {"valid dotted value replaced by an invalid object field",
         "@schema S { a.x: i32 }\na.x = 1\na = { x = oops }", nullptr},
        {"valid object field replaced by an invalid dotted value",
         "@schema S { a.x: i32 }\na = { x = 1 }\na.x = oops", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = evaluate(c.text);
        if (c.checked_value == nullptr) {
            ASSERT_FALSE(result.ok());
            ASSERT_EQ(result.error().size(), 1u);
            EXPECT_TRUE(result.error().front().short_message().starts_with(
                "Schema 'S' field 'a.x' (i32): Type mismatch for field 'a.x'"))
                << result.error().front().short_message();
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error().front().render_compiler_style();
        EXPECT_EQ(result.value().map.find("a.x")->second.view(), std::string_view(c.checked_value));
    }
}

// The execution stage writes the keys again; it must write exactly what the
// parse stage wrote, in the same order.
TEST(LastAssignment, ExecutionTasksReplayTheParseStagesWrites) {
    using Write = std::tuple<std::string, std::string, std::size_t>;
    const DefaultParser parser;
    for (const char* text : {"a.x = 2\na = { x = 1 }\n@import f\nb = { p = { q = 1 }, r = [1, { s = 2 }] }",
                             "a = {}\nc = { d = { e = { f = 1 } }, d = 2 }"}) {
        SCOPED_TRACE(text);
        const auto ast = test::parse_ok(text);
        std::vector<Write> parse_writes;
        for (const ParseTask& task : parser.generate_parse_tasks(ast)) {
            if (const auto* variable = task.get_if<ParseTask::ProcessVariable>()) {
                parse_writes.emplace_back(variable->variable_name.str(), variable->value.str(), variable->line);
            }
        }
        std::vector<Write> execution_writes;
        for (const ExecutionTask& task : parser.generate_execution_tasks(ast)) {
            if (const auto* set = task.get_if<ExecutionTask::SetValue>()) {
                execution_writes.emplace_back(set->key.str(), set->value.str(), set->line);
            }
        }
        EXPECT_EQ(execution_writes, parse_writes);
    }
}

}  // namespace
}  // namespace qiml
