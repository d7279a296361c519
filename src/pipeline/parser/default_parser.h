#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "pipeline/parser/parser.h"

namespace qiml {

// Recursive descent with recovery: a bad statement yields one error and
// parsing resumes at a later statement. Stateless; each call keeps its
// scratch state in a Walk of its own.
class DefaultParser final : public Parser {
public:
    Result<std::vector<AstNode>> parse(std::span<const Token> tokens) const override;
    ParseOutput parse_with_recovery(std::span<const Token> tokens) const override;
    // Keeping the first error alone, the walk still recovers and goes on, so
    // the statements are those of the call above.
    ParseOutput parse_with_recovery(std::span<const Token> tokens, ErrorsKept kept) const override;
    std::vector<ParseTask> generate_parse_tasks(std::span<const AstNode> ast) const override;
    std::vector<ExecutionTask> generate_execution_tasks(std::span<const AstNode> ast) const override;

private:
    struct Walk;
    // What a walk does with each error after the first.
    enum class LaterErrors { Kept, Dropped, EndWalk };
    struct ParsedValue;
    struct ValueFailure;
    struct ParsedAssignment;
    template <class T>
    using Attempt = Result<T, ValueFailure>;

    // The statements of `tokens`, recovering after each failed one, and the
    // errors that `later` keeps.
    static ParseOutput walk_statements(std::span<const Token> tokens, LaterErrors later);
    // Fills `kept` with the tokens that are not comments, only when there are
    // comments; returns whether it did.
    static bool filter_tokens(std::span<const Token> tokens, std::vector<const Token*>& kept);
    static std::size_t synchronize(const Walk& walk, std::size_t from);
    static Result<ParsedAssignment> parse_assignment(Walk& walk, std::size_t i);
    static Attempt<ParsedValue> parse_value(Walk& walk, std::size_t k, std::size_t depth);
    static Attempt<ParsedValue> parse_inline_object(Walk& walk, std::size_t k, std::size_t depth);
    static Attempt<ParsedValue> parse_inline_object_pair(Walk& walk, std::size_t m,
                                                         std::size_t depth);
    static Attempt<ParsedValue> parse_inline_list(Walk& walk, std::size_t k, std::size_t depth);
    static Attempt<ParsedValue> parse_braced_literal(Walk& walk, std::size_t k);
    // `end` receives the position that ended the arguments (where parsing goes on).
    static Result<AstNode::Directive> parse_directive(Walk& walk, std::size_t i, std::size_t& end);
    static std::size_t collect_directive_args(const Walk& walk, std::size_t s, std::string& args);
    static bool should_stop_directive_args(const Token& token, long long brace_depth,
                                           long long bracket_depth);
    static Status validate_schema_directive_args(std::string_view args, std::size_t line);
    static QimlError missing_directive_name_error(std::size_t line);
};

}  // namespace qiml
