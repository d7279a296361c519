// A call that reports only its first error keeps only that one: the same
// error, rendered the same, that keeping every error puts first.
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "error/render_context.h"
#include "pipeline/executor_traits/default_parser_executor.h"
#include "pipeline/executor_traits/default_validate_executor.h"
#include "pipeline/lexer/default_lexer.h"
#include "pipeline/parser/default_parser.h"
#include "pipeline_test_support.h"
#include "qim/qim.h"

namespace qiml {
namespace {

// The first error of `all` and the one error of `first` are the same error.
void expect_first_alone(const ErrorList& all, const ErrorList& first) {
    ASSERT_FALSE(all.empty());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.front().render_compiler_style(), all.front().render_compiler_style());
    EXPECT_EQ(first.front().debug_string(), all.front().debug_string());
}

class ErrorsKeptTest : public test::WorkingDirectoryTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WorkingDirectoryTest::SetUp());
        write_file("bad.qiml", "@type t = i32\n@oops\n@worse\n");
        write_file("many.qiml", "a = 1\n@nope a\n@nope b\n}}}\n");
    }
};

// Texts with several errors in each phase of an evaluation.
struct FailingText {
    const char* name;
    const char* text;
    std::size_t errors;  // how many an evaluation that keeps them all finds
};

const FailingText kFailingTexts[] = {
    {"directives without names", "@@@@@", 3},
    {"unknown directives on one line", "@0 @1 @2 @3", 4},
    {"statements that cannot begin", "}}}}", 2},
    {"unknown directives on their lines", "@nope x\n@nope y\n@nope z\n", 3},
    {"a syntax error, then a failed check", "a b\n@schema S { port: i32 }\nport = x\n", 2},
    {"missing imports", "@import missing1.qiml\n@import missing2.qiml\n", 2},
    {"failed derives, then an unknown directive", "@derive bad.qiml\n@derive bad.qiml\n@foo\n", 3},
    {"empty objects", "a = {}\nb = {}\n", 2},
    {"an imported file with many errors", "@import many.qiml\n", 1},
    {"a lexical error", "}}}\na = `\n", 1},
};

TEST_F(ErrorsKeptTest, AnEvaluationKeepingTheFirstErrorKeepsTheFirstOfAll) {
    for (const FailingText& c : kFailingTexts) {
        SCOPED_TRACE(c.name);
        auto all = QIM::parse(c.text);
        auto first = QIM::parse(c.text, ErrorsKept::First);
        ASSERT_FALSE(all.ok());
        ASSERT_FALSE(first.ok());
        EXPECT_EQ(all.error().size(), c.errors);
        expect_first_alone(all.error(), first.error());
    }
}

TEST_F(ErrorsKeptTest, ALoadKeepingTheFirstErrorKeepsTheFirstOfAll) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"compiled by evaluation", "@nope x\n@nope y\n"},
        {"compiled line by line", "}\na = 1\n}\n"},
        {"compiled line by line, bad pairs", "a =\n= b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("cfg.qiml", c.text);
        auto all = QIM::load("cfg.qiml");
        auto first = QIM::load("cfg.qiml", ErrorsKept::First);
        ASSERT_FALSE(all.ok());
        ASSERT_FALSE(first.ok());
        EXPECT_EQ(all.error().size(), 2u);
        expect_first_alone(all.error(), first.error());
    }
}

TEST(ErrorsKept, TheParserKeepingTheFirstErrorStillGivesEveryStatement) {
    const std::string_view text = "a = 1\n}\nb = {\nc = 3\n@\n";
    set_error_render_context("raw_string", text);
    auto tokens = DefaultLexer().tokenize(text);
    ASSERT_TRUE(tokens.ok());
    const DefaultParser parser;
    ParseOutput all = parser.parse_with_recovery(*tokens);
    ParseOutput first = parser.parse_with_recovery(*tokens, ErrorsKept::First);
    ASSERT_EQ(all.errors.size(), 2u);
    expect_first_alone(all.errors, first.errors);
    EXPECT_EQ(first.ast, all.ast);

    // A parse that reports one error ends at it.
    auto parsed = parser.parse(*tokens);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().render_compiler_style(), all.errors.front().render_compiler_style());
}

TEST(ErrorsKept, ABatchKeepingTheFirstFailureRunsEveryTaskAndRendersOneFailure) {
    set_error_render_context("raw_string", "@foo\n@type n = i32\n@bar\n");
    const std::vector<ParseTask> parse_tasks = {ParseTask::ExecuteDirective{"foo", "", 1},
                                                ParseTask::RegisterType{"n", "i32", 2},
                                                ParseTask::ExecuteDirective{"bar", "", 3}};
    std::pmr::monotonic_buffer_resource arena;
    ExecutionContext all_context{Text("inline")};
    ExecutionContext first_context{Text("inline")};
    const DefaultParserExecutor parser_executor;
    TaskExecutionResult all = parser_executor.execute_batch(parse_tasks, arena, all_context);
    TaskExecutionResult first = parser_executor.execute_batch(parse_tasks, arena, first_context, ErrorsKept::First);
    ASSERT_EQ(all.errors.size(), 2u);
    EXPECT_FALSE(first.success);
    ASSERT_EQ(first.errors.size(), 1u);
    EXPECT_EQ(first.errors.front(), all.errors.front());
    EXPECT_TRUE(first_context.types.contains(std::string_view("n")));  // the tasks after the failure ran

    const std::vector<ValidationTask> checks = {ValidationTask::VerifyFileExists{Text("missing1.qiml"), 1},
                                                ValidationTask::VerifyFileExists{Text("missing2.qiml"), 2}};
    const DefaultValidateExecutor validate_executor;
    TaskExecutionResult all_checks = validate_executor.execute_batch(checks, all_context);
    TaskExecutionResult first_check = validate_executor.execute_batch(checks, all_context, ErrorsKept::First);
    ASSERT_EQ(all_checks.errors.size(), 2u);
    EXPECT_FALSE(first_check.success);
    ASSERT_EQ(first_check.errors.size(), 1u);
    EXPECT_EQ(first_check.errors.front(), all_checks.errors.front());
}

}  // namespace
}  // namespace qiml
