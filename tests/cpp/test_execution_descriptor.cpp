#include "pipeline/execution_descriptor/execution_descriptor.h"

#include <gtest/gtest.h>

#include "pipeline/lexer/default_lexer.h"
#include "pipeline/parser/default_parser.h"

namespace qiml {
namespace {

TEST(ExecutionDescriptor, RecordsTheLinesAndAppendsTaskLists) {
    auto tokens = DefaultLexer().tokenize("a = 1\n\n\n@type t = i32\nb = [1]\n");
    ASSERT_TRUE(tokens.ok());
    ParseOutput parsed = DefaultParser().parse_with_recovery(tokens.value());
    ExecutionDescriptor descriptor(parsed.ast, Text("inline"));
    EXPECT_EQ(descriptor.line_numbers, (std::vector<std::uint64_t>{1, 4, 5}));
    EXPECT_EQ(descriptor.parsed_outputs, parsed.ast);
    EXPECT_EQ(descriptor.context().source.view(), "inline");
    EXPECT_EQ(descriptor.context().types.size(), 5u);
    EXPECT_TRUE(descriptor.parse_tasks.empty());
    EXPECT_EQ(descriptor.stats, ExecutionStats{});
    EXPECT_EQ(descriptor.import_chain, nullptr);

    descriptor.add_parse_tasks({ParseTask::ProcessVariable{"a", "1", "root", 1}});
    descriptor.add_parse_tasks({ParseTask::ExecuteDirective{"x", "", 2}, ParseTask::RegisterType{"t", "i32", 4}});
    ASSERT_EQ(descriptor.parse_tasks.size(), 3u);
    EXPECT_TRUE(descriptor.parse_tasks[0].is<ParseTask::ProcessVariable>());
    EXPECT_TRUE(descriptor.parse_tasks[2].is<ParseTask::RegisterType>());

    descriptor.add_validation_tasks({ValidationTask::CheckNoCircularReference{"a", 1}});
    descriptor.add_execution_tasks({ExecutionTask::SetValue{"a", "1", 1}});
    descriptor.add_execution_tasks({ExecutionTask::ImportFile{"f", "merge", 2}});
    EXPECT_EQ(descriptor.validation_tasks.size(), 1u);
    ASSERT_EQ(descriptor.execution_tasks.size(), 2u);
    EXPECT_TRUE(descriptor.execution_tasks[1].is<ExecutionTask::ImportFile>());

    descriptor.context_mut().set_value("k", "v", 1);
    EXPECT_EQ(descriptor.context().map.size(), 1u);
}

}  // namespace
}  // namespace qiml
