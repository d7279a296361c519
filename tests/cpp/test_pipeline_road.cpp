// The evaluation road end to end: text in, PipelineOutput or error list out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/lexer/default_lexer.h"
#include "pipeline/mod/pipeline.h"
#include "pipeline/parser/default_parser.h"
#include "pipeline/validator/default_validator.h"
#include "pipeline_test_support.h"

namespace qiml {
namespace {

using test::evaluate;
using test::short_messages;
using test::sorted_keys;
using test::sorted_pairs;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(PipelineRoad, StoresValuesAsTheirTextForms) {
    const test::MapCase cases[] = {
        {"literal tokens joined without blanks", "a = hello world\nb = 10 kg\nc = b = c",
         {{"a", "helloworld"}, {"b", "10kg"}, {"c", "b=c"}}},
        {"quoted string keeps quotes and inner blanks", "s = \"x  y\"\nt = 'q'",
         {{"s", "\"x  y\""}, {"t", "'q'"}}},
        {"inline object also as nested keys", "a = { x = 1, y = { z = 2 } }",
         {{"a", "{ x = 1, y = { z = 2 } }"}, {"a.x", "1"}, {"a.y", "{ z = 2 }"}, {"a.y.z", "2"}}},
        {"inline list as its text form only", "l = [1,2, [3]]", {{"l", "[1, 2, [3]]"}}},
        {"last value of a repeated key wins", "k = 1\nk = 2\nk = 3", {{"k", "3"}}},
        {"comments produce nothing", "# head\na = 1 # tail", {{"a", "1"}}},
        {"dotted key is one key", "server.port = 80", {{"server.port", "80"}}},
        {"empty text", "", {}},
        // The execution stage writes every key again, object fields included,
        // in the parse stage's order, so the object's later field wins.
        {"the execution stage writes the keys again in order", "a.x = 2\na = { x = 1 }",
         {{"a", "{ x = 1 }"}, {"a.x", "1"}}},
    };
    test::expect_evaluated_maps(cases);
}

TEST(PipelineRoad, EmptyTextHasExactlyTheBuiltinTypes) {
    auto result = evaluate("");
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value().map.empty());
    EXPECT_TRUE(result.value().schemas.empty());
    EXPECT_EQ(sorted_keys(result.value().types),
              (std::vector<std::string>{"bool", "color", "f64", "i32", "string"}));
}

TEST(PipelineRoad, EmptyOutputHasThreeEmptyMaps) {
    PipelineOutput output;
    EXPECT_TRUE(output.map.empty());
    EXPECT_TRUE(output.schemas.empty());
    EXPECT_TRUE(output.types.empty());
}

TEST(PipelineRoad, TypeAndSchemaDirectivesFillTheRegistries) {
    auto result = evaluate(
        "@type Port = i32\n"
        "@type Ids = list<i32>\n"
        "@schema Server { host: string, port*: Port, tags*: list<string> }\n"
        "host = \"a\"\n");
    ASSERT_TRUE(result.ok()) << result.error().front().render_compiler_style();
    const PipelineOutput& out = result.value();
    EXPECT_EQ(sorted_pairs(out.map), (Pairs{{"host", "\"a\""}}));

    struct Entry {
        const char* name;
        const char* spec;
        std::optional<std::string> default_value;
        std::uint64_t line;
    };
    const Entry entries[] = {
        {"Port", "i32", std::nullopt, 1},   {"Ids", "list<i32>", "[]", 2},
        {"Server", "schema", "{}", 3},      {"list<string>", "list<string>", "[]", 3},
        {"i32", "i32", "0", 0},
    };
    EXPECT_EQ(out.types.size(), 9u);
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        auto it = out.types.find(std::string_view(entry.name));
        ASSERT_NE(it, out.types.end());
        EXPECT_EQ(it->second.spec.view(), entry.spec);
        EXPECT_EQ(it->second.default_value ? std::optional<std::string>(it->second.default_value->str())
                                           : std::nullopt,
                  entry.default_value);
        EXPECT_EQ(it->second.line, entry.line);
    }

    ASSERT_EQ(out.schemas.size(), 1u);
    const SchemaInfo& server = out.schemas.at(Text("Server"));
    EXPECT_EQ(server.line, 3u);
    ASSERT_EQ(server.fields.size(), 3u);
    EXPECT_EQ(server.fields.at(Text("host")), SchemaFieldSpec(Text("string"), false));
    EXPECT_EQ(server.fields.at(Text("port")), SchemaFieldSpec(Text("Port"), true));
    EXPECT_EQ(server.fields.at(Text("tags")), SchemaFieldSpec(Text("list<string>"), true));
}

TEST(PipelineRoad, UnknownDirectiveIsAParseErrorNestingItsRendering) {
    auto result = evaluate("a = 1\n@foo bar\n");
    ASSERT_FALSE(result.ok());
    ASSERT_EQ(result.error().size(), 1u);
    const auto* error = result.error()[0].get_if<ParseError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line, 2u);
    EXPECT_EQ(error->content, "");
    EXPECT_EQ(error->details,
              "Parse error: error[E002]: parse error\n"
              " --> raw_string:2:1\n"
              " |\n"
              " 2 | @foo bar\n"
              " | ^ Unknown directive: @foo\n"
              " | ^-- here\n"
              " |\n"
              " help: Known directives: @import, @derive, @schema, @type\n");
    EXPECT_EQ(result.error()[0].diagnostics(), nullptr);
}

TEST(PipelineRoad, LexicalErrorAloneEndsTheEvaluation) {
    // The bad statement on line 2 and the unknown directive never get reported.
    auto result = evaluate("a = 1\nb c\n@foo\nd = $x\n");
    ASSERT_FALSE(result.ok());
    ASSERT_EQ(result.error().size(), 1u);
    const auto* error = result.error()[0].get_if<LexError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line, 4u);
    EXPECT_EQ(error->column, 5u);
    EXPECT_EQ(error->character, "$");
}

TEST(PipelineRoad, ErrorsComeInPhaseOrderAndAllOfThemAreReturned) {
    auto result = evaluate(
        "a b\n"                                              // parser
        "@foo\n"                                             // parse task
        "x = {}\n"                                           // validation task
        "@type T = Nope\n"                                   // registered types
        "c d\n"                                              // parser
        "@schema S { port: i32, host: string, z: Unknown }\n"  // declared types, required fields
        "port = abc\n"                                       // field types
        "good = 1\n");
    ASSERT_FALSE(result.ok());
    const ErrorList& errors = result.error();
    ASSERT_EQ(errors.size(), 9u);
    const std::vector<std::string> messages = short_messages(errors);

    // Parser errors in statement order, then the failed parse task.
    EXPECT_EQ(messages[0], "Parse error at line 1: Expected '=', got 'b' (Assignment operator '=' expected after key)");
    EXPECT_EQ(messages[1], "Parse error at line 5: Expected '=', got 'd' (Assignment operator '=' expected after key)");
    ASSERT_TRUE(errors[2].is<ParseError>());
    EXPECT_EQ(errors[2].get_if<ParseError>()->line, 2u);
    EXPECT_TRUE(errors[2].get_if<ParseError>()->details.starts_with("Parse error: error[E002]"));
    // The failed validation task, without its line.
    ASSERT_TRUE(errors[3].is<DirectiveError>());
    EXPECT_EQ(errors[3].get_if<DirectiveError>()->directive, "validation");
    EXPECT_EQ(errors[3].get_if<DirectiveError>()->message,
              "Validation error: error[E012]: invalid value\n"
              " --> raw_string:?:?\n"
              " | Invalid value: Empty object for key 'x' (expected: non-empty object)\n"
              " |\n"
              " help: provide a value in the expected format.\n");
    // The four registry checks in their order; within one check, any order.
    EXPECT_EQ(messages[4], "Invalid type 'T': Type 'T' references unknown definition 'Nope' "
                           "(got: Invalid type 'Nope': Unknown type 'Nope' (got: ))");
    EXPECT_EQ(messages[5], "Schema 'S' field 'z' (Unknown): Unknown type 'Unknown' declared for field 'z'");
    std::vector<std::string> required(messages.begin() + 6, messages.begin() + 8);
    std::sort(required.begin(), required.end());
    EXPECT_EQ(required, (std::vector<std::string>{
                            "Schema 'S' field 'host' (string): Missing required field 'host'",
                            "Schema 'S' field 'z' (Unknown): Missing required field 'z'"}));
    EXPECT_EQ(messages[8], "Schema 'S' field 'port' (i32): Type mismatch for field 'port': Invalid value: "
                           "'abc' cannot be parsed as i32 (expected: 32-bit signed integer)");
}

TEST(PipelineRoad, GoodStatementsBesideBadOnesStillRunTheirParseTasks) {
    // The good assignment's value is there for the circular check to see.
    auto result = evaluate("a b\nx = y\ny = x\n");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(short_messages(result.error()),
              (std::vector<std::string>{
                  "Parse error at line 1: Expected '=', got 'b' (Assignment operator '=' expected after key)",
                  "Directive '@validation' error: Validation error: error[E001]: cyclic dependency detected\n"
                  " --> raw_string:?:?\n |\n |\n = cycle: x -> y\n = returns to 'x'\n |\n"
                  " help: Break the reference loop\n",
                  "Directive '@validation' error: Validation error: error[E001]: cyclic dependency detected\n"
                  " --> raw_string:?:?\n |\n |\n = cycle: y -> x\n = returns to 'y'\n |\n"
                  " help: Break the reference loop\n"}));
}

// A validator stage that reports a syntax error, as the default one does for
// an empty key (which no text from the default parser can produce).
class RefusingValidator final : public Validator {
public:
    Result<std::vector<ValidationTask>> validate(std::span<const AstNode>) const override {
        return QimlError(ParseError{7, "= 1", "Empty key in assignment"});
    }
    Status check_syntax(std::span<const AstNode>) const override { return {}; }
};

TEST(PipelineRoad, ValidatorErrorRunsNoTaskButTheRegistryChecksStillRun) {
    Pipeline pipeline;
    pipeline.validator = std::make_unique<RefusingValidator>();
    // "x = {}" would fail its validation task; with the validator's error no task runs.
    auto result = pipeline.process("x = {}\n@type T = Nope\n");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(short_messages(result.error()),
              (std::vector<std::string>{"Parse error at line 7: = 1 (Empty key in assignment)",
                                        "Invalid type 'T': Type 'T' references unknown definition 'Nope' "
                                        "(got: Invalid type 'Nope': Unknown type 'Nope' (got: ))"}));
}

class PipelineRoadFiles : public test::WorkingDirectoryTest {};

TEST_F(PipelineRoadFiles, ExecutionErrorIsReturnedAlone) {
    // A directory passes the existence check and fails when the import reads it.
    std::filesystem::create_directory("somedir");
    auto result = evaluate("a = 1\n@import somedir\n");
    ASSERT_FALSE(result.ok());
    ASSERT_EQ(result.error().size(), 1u);
    const auto* error = result.error()[0].get_if<IoError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->details, "Is a directory (os error 21)");
    ASSERT_NE(result.error()[0].diagnostics(), nullptr);
    EXPECT_EQ(result.error()[0].diagnostics()->why,
              "Could not read imported file 'somedir': Is a directory (os error 21)");
    EXPECT_EQ(result.error()[0].origin(), nullptr);
}

TEST_F(PipelineRoadFiles, MissingImportIsAValidationErrorAndTheImportNeverRuns) {
    auto result = evaluate("@import missing.qiml\n");
    ASSERT_FALSE(result.ok());
    ASSERT_EQ(result.error().size(), 1u);
    const auto* error = result.error()[0].get_if<DirectiveError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->directive, "validation");
    EXPECT_EQ(error->message,
              "Validation error: error[E015]: I/O operation failed\n"
              " --> raw_string:?:?\n"
              " | IO error: Imported file 'missing.qiml' not found\n"
              " |\n"
              " help: Check the file path in your import directive.\n");
}

TEST(PipelineRoad, TheRoadLeavesTheRenderContextAlone) {
    set_error_render_context("mine", "text");
    auto result = Pipeline().process("@foo\n");
    ASSERT_FALSE(result.ok());
    const ErrorRenderContext after = get_error_render_context();
    EXPECT_EQ(after.path, "mine");
    EXPECT_EQ(after.source, "text");
}

TEST(PipelineRoad, ProcessWithArenaUsesTheCallersArena) {
    std::pmr::monotonic_buffer_resource arena;
    auto result = Pipeline().process_with_arena("a = 1", arena);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(sorted_pairs(result.value().map), (Pairs{{"a", "1"}}));
}

TEST(PipelineRoad, FormatForwardsToTheFormatterStage) {
    auto tokens = DefaultLexer().tokenize("b = [1,2]\n@import x.qiml\n");
    ASSERT_TRUE(tokens.ok());
    ParseOutput parsed = DefaultParser().parse_with_recovery(tokens.value());
    Pipeline pipeline;
    auto whole = pipeline.format(parsed.ast, FormattingOptions{});
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole.value(), "@import x.qiml\n\nb = [1, 2]\n");
    auto range = pipeline.format_range(parsed.ast, FormatRange{2, 2}, FormattingOptions{});
    ASSERT_TRUE(range.ok());
    EXPECT_EQ(range.value(), "(original line 1)\n@import x.qiml");
}

}  // namespace
}  // namespace qiml
