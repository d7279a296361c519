#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_table_test_support.h"
#include "pipeline/lexer/default_lexer.h"
#include "pipeline/parser/default_parser.h"
#include "pipeline/validator/default_validator.h"
#include "syntax_test_support.h"

namespace qiml {
namespace {

using VT = ValidationTask;

using test::parse_ok;

// Task kind, key or path, element type and line as one text.
struct DumpTask {
    std::string operator()(const VT::VerifyFileExists& t) const { return "file " + t.path.str(); }
    std::string operator()(const VT::CheckNoCircularReference& t) const { return "circular " + t.key.str(); }
    std::string operator()(const VT::CheckDeriveCompleteness& t) const {
        return "derive " + t.derive_path.str() + " '" + t.current_key.str() + "'";
    }
    std::string operator()(const VT::ValidateListElements& t) const {
        return "list " + t.key.str() + " " + t.element_type.str();
    }
    std::string operator()(const VT::ValidateObjectStructure& t) const { return "object " + t.key.str(); }
    template <class Other>
    std::string operator()(const Other&) const {
        return "unexpected";
    }
};

std::string dump(const ValidationTask& task) {
    return std::visit(DumpTask{}, task.variant()) + " @" + std::to_string(task.line());
}

struct ValidateCase {
    const char* name;
    std::string input;
    std::vector<std::string> tasks;
};

void PrintTo(const ValidateCase& c, std::ostream* os) { test::print_case(c.name, c.input, os); }

class ValidatorTasks : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(ValidatorTasks, GeneratedInStatementOrder) {
    const auto ast = parse_ok(GetParam().input);
    auto tasks = DefaultValidator().validate(ast);
    ASSERT_TRUE(tasks.ok());
    std::vector<std::string> got;
    for (const auto& task : tasks.value()) got.push_back(dump(task));
    EXPECT_EQ(got, GetParam().tasks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValidatorTasks,
    ::testing::Values(
        ValidateCase{"Literal", "x = 5", {"circular x @1"}},
        ValidateCase{"List", "x = [1, 2]", {"list x f64 @1", "circular x @1"}},
        ValidateCase{"EmptyObject", "x = {}", {"object x @1", "circular x @1"}},
        ValidateCase{"NestedGivesNothing", "a = { b = { c = 1 } }", {"object a @1", "circular a @1"}},
        ValidateCase{"ImportWithoutArgs", "@import", {}},
        ValidateCase{"Import", "@import other.qiml", {"file other.qiml @1"}},
        ValidateCase{"QuotedImport", "@import \"o.qiml\"", {"file \"o.qiml\" @1"}},
        ValidateCase{"Derive", "@derive base.qiml::Person", {"derive base.qiml::Person '' @1"}},
        ValidateCase{"DeriveWithoutArgs", "@derive", {"derive  '' @1"}},
        ValidateCase{"SchemaTypeOther", "@schema S { a: i32 }\n@type T = i32\n@foo x", {}},
        ValidateCase{"Order", "a = [x]\n@import i\nb = 1",
                     {"list a string @1", "circular a @1", "file i @2", "circular b @3"}},
        ValidateCase{"Empty", "", {}}),
    test::CaseName());

TEST(ValidatorTasks, ShareTheTreeArrays) {
    const auto ast = parse_ok("x = [1]\ny = { a = 1 }");
    auto tasks = DefaultValidator().validate(ast);
    ASSERT_TRUE(tasks.ok());
    const auto& list = *tasks.value()[0].get_if<VT::ValidateListElements>();
    EXPECT_EQ(list.items.get(), ast[0].get_if<AstNode::Assignment>()->value.get_if<ValueNode::List>()->items.get());
    const auto& object = *tasks.value()[2].get_if<VT::ValidateObjectStructure>();
    EXPECT_EQ(object.pairs.get(),
              ast[1].get_if<AstNode::Assignment>()->value.get_if<ValueNode::Object>()->pairs.get());
}

struct InferCase {
    std::string list;
    std::string element_type;
};

TEST(Inference, ListElementTypes) {
    const std::vector<InferCase> cases = {
        {"[1, 2.5, -3e2]", "f64"},
        {"[true, false]", "bool"},
        {"[1, true]", "any"},
        {"[]", "any"},
        {"[a, b]", "string"},
        {"[TRUE, 1]", "any"},
        {"[[1, 2], [3]]", "list<f64>"},
        {"[[1, 2], [3, 4]]", "list<f64>"},
        {"[[1, a], [2]]", "any"},
        {"[[], []]", "list"},
        {"[{ a = 1 }, { b = 2 }]", "object"},
        {"[[[1]], [[2]]]", "list<list<f64>>"},
        {"[[[]], [[]]]", "list<list>"},
        {"[NaN, inf, Infinity, 5., 1e400, -0]", "f64"},
        {"['1', \"2\"]", "string"},
        {"[{ , }]", "string"},  // a braced literal is text
    };
    for (const auto& c : cases) {
        const auto ast = parse_ok("x = " + c.list);
        ASSERT_EQ(ast.size(), 1u) << c.list;
        const ValueNode& value = ast[0].get_if<AstNode::Assignment>()->value;
        auto type = DefaultValidator().infer_list_element_type(value.items());
        ASSERT_TRUE(type.ok());
        EXPECT_EQ(type.value(), c.element_type) << c.list;
    }
}

TEST(Inference, LiteralAndValueTypes) {
    const std::vector<std::pair<std::string, std::string>> literals = {
        {"true", "bool"}, {"false", "bool"}, {"TRUE", "string"}, {"1", "f64"}, {"-3", "f64"},
        {"NaN", "f64"},   {"inf", "f64"},    {"1.", "f64"},      {"1e", "string"},
        {"\"1\"", "string"}, {"", "string"}, {"1_000", "string"}, {" 1", "string"},
    };
    for (const auto& [text, type] : literals) {
        EXPECT_EQ(DefaultValidator::infer_literal_type(text), type) << text;
    }
    using V = ValueNode;
    const DefaultValidator validator;
    EXPECT_EQ(validator.infer_value_type(V::make_object({})).value(), "object");
    EXPECT_EQ(validator.infer_value_type(V::make_list({})).value(), "list");
    EXPECT_EQ(validator.infer_value_type(V::make_list({V::make_literal("x")})).value(), "list<string>");
}

TEST(Inference, DepthBeyondTheBoundIsAnError) {
    auto nested = [](std::size_t levels) {
        ValueNode value = ValueNode::make_literal("1");
        for (std::size_t i = 0; i < levels; ++i) value = ValueNode::make_list({value});
        return value;
    };
    const DefaultValidator validator;
    auto at_limit = validator.infer_value_type(nested(256));
    ASSERT_TRUE(at_limit.ok());
    EXPECT_EQ(at_limit.value().size(), 256 * 6 + 3);  // "list<" ... "f64" ... ">"

    const std::vector<AstNode> ast = {AstNode::Assignment{"k", nested(257), 4}};
    auto tasks = validator.validate(ast);
    ASSERT_FALSE(tasks.ok());
    const auto* error = tasks.error().get_if<NestingDepthExceeded>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->depth, 256u);
    EXPECT_EQ(error->context, "list type inference");
}

TEST(SyntaxCheck, FirstEmptyNameOrKey) {
    using V = ValueNode;
    struct Case {
        std::vector<AstNode> ast;
        std::string error;  // empty: no error
        bool diagnostics;
    };
    std::vector<Case> cases;
    cases.push_back({{}, "", false});
    cases.push_back({{AstNode::Assignment{" ", V::make_literal("1"), 1}, AstNode::Directive{" ", "", {}, 2}},
                     "",
                     false});
    cases.push_back({{AstNode::Assignment{"a", V::make_literal("1"), 1},
                      AstNode::Assignment{"b", V::make_list({}), 2},
                      AstNode::Directive{"", "x", {}, 3},
                      AstNode::Assignment{"", V::make_literal("2"), 4}},
                     "3: @ | Empty directive name",
                     false});
    cases.push_back({{AstNode::Assignment{"", V::make_object({{"x", V::make_literal("1")}}), 5},
                      AstNode::Directive{"", "", {}, 6}},
                     "5: = { x = 1 } | Empty key in assignment",
                     true});
    for (const auto& c : cases) {
        const DefaultValidator validator;
        auto status = validator.check_syntax(c.ast);
        auto tasks = validator.validate(c.ast);
        if (c.error.empty()) {
            EXPECT_TRUE(status.ok());
            EXPECT_TRUE(tasks.ok());
            continue;
        }
        ASSERT_FALSE(status.ok());
        ASSERT_FALSE(tasks.ok());  // no task at all, not even for earlier statements
        for (const QimlError* error : {&status.error(), &tasks.error()}) {
            const auto* parse = error->get_if<ParseError>();
            ASSERT_NE(parse, nullptr);
            EXPECT_EQ(std::to_string(parse->line) + ": " + parse->content + " | " + parse->details, c.error);
            ASSERT_EQ(error->diagnostics() != nullptr, c.diagnostics);
            if (c.diagnostics) {
                EXPECT_EQ(error->diagnostics()->what, "Empty key");
                EXPECT_EQ(error->diagnostics()->why, "Assignment keys must be non-empty");
                EXPECT_EQ(error->diagnostics()->fix, "Provide a valid key name");
            }
        }
    }
}

}  // namespace
}  // namespace qiml
