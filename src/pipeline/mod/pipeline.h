#pragma once

#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/errors_kept.h"
#include "error/result.h"
#include "pipeline/execution_descriptor/execution_descriptor.h"
#include "pipeline/executer/executer.h"
#include "pipeline/executor_traits/parser_executor.h"
#include "pipeline/executor_traits/validate_executor.h"
#include "pipeline/formatter/formatter.h"
#include "pipeline/formatter/formatting_options.h"
#include "pipeline/lexer/lexer.h"
#include "pipeline/mod/error_accumulator.h"
#include "pipeline/parser/parser.h"
#include "pipeline/pipeline_output.h"
#include "pipeline/tasks/task_error.h"
#include "pipeline/validator/validator.h"

namespace qiml {

// Seven stages, each an owned object behind its interface. An evaluation
// runs six of them in a fixed order over one descriptor: tokenize, parse
// with recovery, parse tasks, validation tasks and the four registry checks,
// then, only when nothing failed, the execution tasks. The formatter is
// reached through format and format_range. Stateless stages make a pipeline
// cheap; every caller makes a new one for each call.
class Pipeline {
public:
    // The seven default stages.
    Pipeline();

    // Evaluates `content` with a fresh arena, released when this returns.
    // A caller that reports only the first error keeps only that one: the
    // list holds the same first error, alone.
    Result<PipelineOutput, ErrorList> process(std::string_view content,
                                              ErrorsKept kept = ErrorsKept::All) const;
    // The same with the caller's arena, which must outlive the call.
    Result<PipelineOutput, ErrorList> process_with_arena(std::string_view content, std::pmr::memory_resource& arena,
                                                         ErrorsKept kept = ErrorsKept::All) const;
    // The road itself: a lexical error alone; else every error of the parse,
    // parse-task and validation phases in phase order; else the first
    // execution error alone; else the evaluated document.
    Result<PipelineOutput, ErrorList> process_with_tasks(std::string_view content, std::pmr::memory_resource& arena,
                                                         ErrorsKept kept = ErrorsKept::All) const;
    // The road for a file named by @import: `import_chain` holds the files
    // under evaluation around it, this one last, so a loop is refused. The
    // importer reports the first error alone, so no other is kept.
    Result<PipelineOutput, ErrorList> process_in_import_chain(std::string_view content,
                                                              std::pmr::memory_resource& arena,
                                                              const ImportChain& import_chain) const;

    // The road's steps. Each keeps the errors that `errors` keeps.
    std::vector<AstNode> parse_ast(std::span<const Token> tokens, ErrorAccumulator& errors) const;
    void run_parse_tasks(std::span<const AstNode> ast, std::pmr::memory_resource& arena,
                         ExecutionDescriptor& descriptor, ErrorAccumulator& errors) const;
    // Each failed parse task becomes a ParseError at its line with empty content.
    static void collect_parse_errors(ErrorAccumulator& errors, std::vector<TaskError> failures);
    void run_validation_tasks(std::span<const AstNode> ast, ExecutionDescriptor& descriptor,
                              ErrorAccumulator& errors) const;
    // Each failed validation task becomes a DirectiveError "validation".
    static void collect_validation_errors(ErrorAccumulator& errors, std::vector<TaskError> failures);
    static std::optional<ErrorList> finalize_error_accumulator(ErrorAccumulator errors);

    Result<std::string> format(std::span<const AstNode> nodes, const FormattingOptions& options) const;
    Result<std::string> format_range(std::span<const AstNode> nodes, const FormatRange& range,
                                      const FormattingOptions& options) const;

    // The registry checks; they use no pipeline instance.
    static Status validate_type_reference(std::string_view type_name, const ExecutionContext& context,
                                          std::vector<Text>& trail);
    static bool is_schema_type_reference(std::string_view type_name, const ExecutionContext& context,
                                         TextSet& seen_aliases);
    static ErrorList validate_registered_types(const ExecutionContext& context);
    static ErrorList validate_schema_declared_types(const ExecutionContext& context);
    static ErrorList validate_schema_required_fields(const ExecutionContext& context);
    static ErrorList validate_schema_field_types(const ExecutionContext& context);

    std::unique_ptr<Lexer> lexer;
    std::unique_ptr<Parser> parser;
    std::unique_ptr<Validator> validator;
    std::unique_ptr<ValidateExecutor> validate_executor;
    std::unique_ptr<ParserExecutor> parser_executor;
    std::unique_ptr<Executer> executer;
    std::unique_ptr<Formatter> formatter;

private:
    Result<PipelineOutput, ErrorList> run_road(std::string_view content, std::pmr::memory_resource& arena,
                                               const ImportChain* import_chain, ErrorsKept kept) const;
};

}  // namespace qiml
