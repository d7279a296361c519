#include "pipeline/mod/error_accumulator.h"

#include <gtest/gtest.h>

#include <string>

#include "pipeline/mod/pipeline.h"

namespace qiml {
namespace {

QimlError numbered(int i) { return QimlError(IoError{std::to_string(i)}); }

TEST(ErrorAccumulator, KeepsFourInPlaceAndSpillsAtTheFifth) {
    for (int count : {0, 1, 4, 5, 9}) {
        SCOPED_TRACE(count);
        ErrorAccumulator errors;
        for (int i = 0; i < count; ++i) {
            errors.push(numbered(i));
            EXPECT_EQ(errors.spilled(), i >= 4);
        }
        ASSERT_EQ(errors.size(), static_cast<std::size_t>(count));
        ErrorAccumulator moved = std::move(errors);
        std::optional<ErrorList> list = Pipeline::finalize_error_accumulator(std::move(moved));
        if (count == 0) {
            EXPECT_FALSE(list.has_value());
            continue;
        }
        ASSERT_TRUE(list.has_value());
        ASSERT_EQ(list->size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) EXPECT_EQ((*list)[i].get_if<IoError>()->details, std::to_string(i));
    }
}

TEST(ErrorAccumulator, KeepingTheFirstDropsEveryLaterError) {
    ErrorAccumulator errors(ErrorsKept::First);
    for (int i = 0; i < 6; ++i) errors.push(numbered(i));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors.spilled());
    ErrorAccumulator moved = std::move(errors);
    EXPECT_EQ(moved.kept(), ErrorsKept::First);
    moved.push(numbered(9));
    std::optional<ErrorList> list = Pipeline::finalize_error_accumulator(std::move(moved));
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front().get_if<IoError>()->details, "0");
}

TEST(ErrorAccumulator, TaskFailuresBecomeTheirErrors) {
    ErrorAccumulator errors;
    Pipeline::collect_parse_errors(errors, {TaskError{3, "Parse error: x", "d", Text("dbg")}});
    Pipeline::collect_validation_errors(errors, {TaskError{4, "Validation error: y", "d", std::nullopt}});
    ASSERT_EQ(errors.size(), 2u);
    const auto* parse = errors[0].get_if<ParseError>();
    ASSERT_NE(parse, nullptr);
    EXPECT_EQ(parse->line, 3u);
    EXPECT_EQ(parse->content, "");
    EXPECT_EQ(parse->details, "Parse error: x");
    EXPECT_EQ(errors[0].diagnostics(), nullptr);
    const auto* validation = errors[1].get_if<DirectiveError>();
    ASSERT_NE(validation, nullptr);
    EXPECT_EQ(validation->directive, "validation");
    EXPECT_EQ(validation->message, "Validation error: y");
    EXPECT_EQ(errors[1].diagnostics(), nullptr);
}

}  // namespace
}  // namespace qiml
