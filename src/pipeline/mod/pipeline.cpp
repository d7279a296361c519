#include "pipeline/mod/pipeline.h"

#include <memory>
#include <utility>

#include "pipeline/executer/default_executer.h"
#include "pipeline/executor_traits/default_parser_executor.h"
#include "pipeline/executor_traits/default_validate_executor.h"
#include "pipeline/formatter/default_formatter.h"
#include "pipeline/lexer/default_lexer.h"
#include "pipeline/parser/default_parser.h"
#include "pipeline/registry_checks.h"
#include "pipeline/type_reference.h"
#include "pipeline/validator/default_validator.h"
#include "support/frame_size.h"
#include "support/text_local_scope.h"

namespace qiml {
namespace {

void add_all(ErrorAccumulator& errors, ErrorList found) {
    for (QimlError& error : found) errors.push(std::move(error));
}

// The evaluated document: the context's maps, moved out.
QIML_OUT_OF_LINE Result<PipelineOutput, ErrorList> output_of(ExecutionContext& context) {
    return PipelineOutput{std::move(context.map), std::move(context.schemas), std::move(context.types)};
}

// The road after parsing, over the descriptor, which holds the one copy of
// the tree (nothing changes it) and the import chain.
Result<PipelineOutput, ErrorList> run_stages(const Pipeline& pipeline, ExecutionDescriptor& descriptor,
                                             std::pmr::memory_resource& arena, ErrorAccumulator& errors) {
    const std::span<const AstNode> ast = descriptor.parsed_outputs;
    pipeline.run_parse_tasks(ast, arena, descriptor, errors);
    pipeline.run_validation_tasks(ast, descriptor, errors);
    if (std::optional<ErrorList> found = Pipeline::finalize_error_accumulator(std::move(errors))) {
        return std::move(*found);
    }

    descriptor.add_execution_tasks(pipeline.parser->generate_execution_tasks(ast));
    Status executed = pipeline.executer->execute(descriptor);
    if (!executed.ok()) return single_error(std::move(executed).error());
    return output_of(descriptor.context_mut());
}

// A top-level evaluation starts the import chain, and the record of the
// files it imports. Out of line, so that its descriptor stays out of the
// frame that nested evaluations repeat.
QIML_OUT_OF_LINE Result<PipelineOutput, ErrorList> run_top_level(const Pipeline& pipeline,
                                                                 std::vector<AstNode> statements,
                                                                 std::pmr::memory_resource& arena,
                                                                 ErrorAccumulator& errors) {
    ExecutionDescriptor descriptor(std::move(statements), Text("inline"));
    ImportedValues imported;
    const ImportChain root{{}, &imported};
    descriptor.import_chain = &root;
    return run_stages(pipeline, descriptor, arena, errors);
}

}  // namespace

Pipeline::Pipeline()
    : lexer(std::make_unique<DefaultLexer>()),
      parser(std::make_unique<DefaultParser>()),
      validator(std::make_unique<DefaultValidator>()),
      validate_executor(std::make_unique<DefaultValidateExecutor>()),
      parser_executor(std::make_unique<DefaultParserExecutor>()),
      executer(std::make_unique<DefaultExecuter>()),
      formatter(std::make_unique<DefaultFormatter>()) {}

Result<PipelineOutput, ErrorList> Pipeline::process(std::string_view content, ErrorsKept kept) const {
    std::pmr::monotonic_buffer_resource arena;
    return process_with_arena(content, arena, kept);
}

Result<PipelineOutput, ErrorList> Pipeline::process_with_arena(std::string_view content,
                                                               std::pmr::memory_resource& arena,
                                                               ErrorsKept kept) const {
    return process_with_tasks(content, arena, kept);
}

Result<PipelineOutput, ErrorList> Pipeline::process_with_tasks(std::string_view content,
                                                               std::pmr::memory_resource& arena,
                                                               ErrorsKept kept) const {
    return run_road(content, arena, nullptr, kept);
}

Result<PipelineOutput, ErrorList> Pipeline::process_in_import_chain(std::string_view content,
                                                                    std::pmr::memory_resource& arena,
                                                                    const ImportChain& import_chain) const {
    return run_road(content, arena, &import_chain, ErrorsKept::First);
}

Result<PipelineOutput, ErrorList> Pipeline::run_road(std::string_view content, std::pmr::memory_resource& arena,
                                                     const ImportChain* import_chain, ErrorsKept kept) const {
    // The texts of an evaluation stay on this thread until it returns, so
    // their copies into the tree, the task lists and the maps count without
    // atomics. Declared first, the scope closes last: after the descriptor
    // has dropped its copies, when only the result's texts remain.
    TextLocalScope local_texts;
    ErrorAccumulator errors(kept);

    std::vector<AstNode> statements;
    {
        // Tokens view `content`; the tree owns its texts, so they can go once it is built.
        Result<std::vector<Token>> tokens = lexer->tokenize(content);
        if (!tokens.ok()) return single_error(std::move(tokens).error());
        statements = parse_ast(tokens.value(), errors);
    }

    if (import_chain == nullptr) return run_top_level(*this, std::move(statements), arena, errors);
    // A nested evaluation (an @import's) runs inside its importer's
    // execution stage, so its frames repeat once per level of imports: its
    // descriptor is kept on the heap.
    const auto descriptor = std::make_unique<ExecutionDescriptor>(std::move(statements), Text("inline"));
    descriptor->import_chain = import_chain;
    return run_stages(*this, *descriptor, arena, errors);
}

std::vector<AstNode> Pipeline::parse_ast(std::span<const Token> tokens, ErrorAccumulator& errors) const {
    ParseOutput parsed = parser->parse_with_recovery(tokens, errors.kept());
    add_all(errors, std::move(parsed.errors));
    return std::move(parsed.ast);
}

void Pipeline::run_parse_tasks(std::span<const AstNode> ast, std::pmr::memory_resource& arena,
                               ExecutionDescriptor& descriptor, ErrorAccumulator& errors) const {
    // The descriptor keeps the tasks that ran; the batch runs them from there.
    const std::size_t first = descriptor.parse_tasks.size();
    descriptor.add_parse_tasks(parser->generate_parse_tasks(ast));
    const std::span<const ParseTask> tasks = std::span<const ParseTask>(descriptor.parse_tasks).subspan(first);
    // Every assignment sets one key, so the value map is sized once instead
    // of growing (and re-placing every slot) as it fills.
    ExecutionContext& context = descriptor.context_mut();
    std::size_t assignments = 0;
    for (const ParseTask& task : tasks) assignments += task.is<ParseTask::ProcessVariable>() ? 1 : 0;
    context.map.reserve(context.map.size() + assignments);
    context.key_line_map.reserve(assignments);
    TaskExecutionResult result = parser_executor->execute_batch(tasks, arena, context, errors.kept());
    if (!result.success) collect_parse_errors(errors, std::move(result.errors));
}

void Pipeline::collect_parse_errors(ErrorAccumulator& errors, std::vector<TaskError> failures) {
    for (TaskError& failure : failures) {
        errors.push(QimlError(ParseError{failure.line, std::string(), failure.message.str()}));
    }
}

void Pipeline::run_validation_tasks(std::span<const AstNode> ast, ExecutionDescriptor& descriptor,
                                    ErrorAccumulator& errors) const {
    std::vector<ValidationTask> generated;
    if (Result<std::vector<ValidationTask>> validated = validator->validate(ast); validated.ok()) {
        generated = std::move(validated).value();
    } else {
        errors.push(std::move(validated).error());
    }
    const std::size_t first = descriptor.validation_tasks.size();
    descriptor.add_validation_tasks(std::move(generated));
    const std::span<const ValidationTask> tasks =
        std::span<const ValidationTask>(descriptor.validation_tasks).subspan(first);
    const ExecutionContext& context = descriptor.context();
    TaskExecutionResult result = validate_executor->execute_batch(tasks, context, errors.kept());
    if (!result.success) collect_validation_errors(errors, std::move(result.errors));

    add_all(errors, validate_registered_types(context));
    add_all(errors, validate_schema_declared_types(context));
    add_all(errors, validate_schema_required_fields(context));
    add_all(errors, validate_schema_field_types(context));
}

void Pipeline::collect_validation_errors(ErrorAccumulator& errors, std::vector<TaskError> failures) {
    for (TaskError& failure : failures) {
        errors.push(QimlError(DirectiveError{"validation", failure.message.str()}));
    }
}

std::optional<ErrorList> Pipeline::finalize_error_accumulator(ErrorAccumulator errors) {
    return std::move(errors).finish();
}

Result<std::string> Pipeline::format(std::span<const AstNode> nodes, const FormattingOptions& options) const {
    return formatter->format_document(nodes, options);
}

Result<std::string> Pipeline::format_range(std::span<const AstNode> nodes, const FormatRange& range,
                                           const FormattingOptions& options) const {
    return formatter->format_range(nodes, range, options);
}

Status Pipeline::validate_type_reference(std::string_view type_name, const ExecutionContext& context,
                                         std::vector<Text>& trail) {
    return registry_checks::validate_type_reference(type_name, context, trail);
}

bool Pipeline::is_schema_type_reference(std::string_view type_name, const ExecutionContext& context,
                                        TextSet& seen_aliases) {
    return registry_checks::is_schema_type_reference(type_name, context, seen_aliases);
}

ErrorList Pipeline::validate_registered_types(const ExecutionContext& context) {
    return registry_checks::validate_registered_types(context);
}

ErrorList Pipeline::validate_schema_declared_types(const ExecutionContext& context) {
    return registry_checks::validate_schema_declared_types(context);
}

ErrorList Pipeline::validate_schema_required_fields(const ExecutionContext& context) {
    return registry_checks::validate_schema_required_fields(context);
}

ErrorList Pipeline::validate_schema_field_types(const ExecutionContext& context) {
    return registry_checks::validate_schema_field_types(context);
}

}  // namespace qiml
