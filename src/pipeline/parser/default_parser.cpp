#include "pipeline/parser/default_parser.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "pipeline/parser/nesting_limit.h"
#include "pipeline/tasks/task_generation.h"
#include "support/huge_pages.h"
#include "support/text_pool.h"
#include "support/unicode.h"

namespace qiml {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

QimlError parse_error(std::size_t line, std::string content, std::string details) {
    return QimlError(ParseError{line, std::move(content), std::move(details)});
}

bool ends_literal(TokenKind kind) {
    return kind == TokenKind::RightBrace || kind == TokenKind::RightBracket ||
           kind == TokenKind::Comma || kind == TokenKind::Newline;
}

// The filtered tokens: the tokens themselves when there is no comment,
// otherwise pointers to the kept ones (a fifth of the size of a copy).
class TokenSequence {
public:
    TokenSequence(std::span<const Token> tokens, const std::vector<const Token*>* kept)
        : tokens_(tokens.data()),
          kept_(kept ? kept->data() : nullptr),
          size_(kept ? kept->size() : tokens.size()) {}

    const Token& operator[](std::size_t p) const { return kept_ ? *kept_[p] : tokens_[p]; }
    std::size_t size() const { return size_; }

private:
    const Token* tokens_;
    const Token* const* kept_;
    std::size_t size_;
};

}  // namespace

// Why a value did not parse. Kept small and cheap: a failed inline object is
// routine (it falls back to a braced literal), so no QimlError is built
// until a statement really fails.
struct DefaultParser::ValueFailure {
    enum class Kind : std::uint8_t {
        NotAnObject,
        MissingValue,
        OpenList,
        OpenBrace,
        EndOfInput,
        TooDeepList,
        TooDeepObject,
    };
    Kind kind;
    std::size_t line;

    bool is_depth() const { return kind == Kind::TooDeepList || kind == Kind::TooDeepObject; }

    QimlError to_error() const {
        switch (kind) {
            case Kind::MissingValue:
                return parse_error(line, "invalid value", "Could not parse literal value");
            case Kind::OpenList:
                return parse_error(line, "unclosed bracket", "Expected ']' to close inline list");
            case Kind::OpenBrace:
                return parse_error(line, "unclosed brace", "Expected '}' to close inline object");
            case Kind::EndOfInput:
                return parse_error(line, "unexpected end of input", "Expected a value after '='");
            case Kind::TooDeepList:
                return QimlError(NestingDepthExceeded{kMaxNestingDepth, "inline list"});
            case Kind::TooDeepObject:
                return QimlError(NestingDepthExceeded{kMaxNestingDepth, "inline object"});
            case Kind::NotAnObject: break;
        }
        return parse_error(line, "invalid value", "Could not parse literal value");
    }
};

struct DefaultParser::ParsedValue {
    ValueNode value;
    std::size_t next;  // the position after the value
};

struct DefaultParser::ParsedAssignment {
    Text key;
    ValueNode value;
    std::size_t next;
};

// The scratch state of one parse_with_recovery call.
//
// Recovery resumes inside text that a failed statement has already walked,
// so without care some inputs cost quadratic time. Three things keep the walk
// linear: a brace match table for braced literals, braced-literal texts built
// only for statements that succeed, and a memo of list and object tails
// already known to fail (the outcome of a list or object from a given
// position on does not depend on where it began).
struct DefaultParser::Walk {
    explicit Walk(TokenSequence tokens) : t(tokens), n(tokens.size()) {}

    TokenSequence t;
    std::size_t n;

    // While false, a braced literal yields an empty placeholder and sets
    // `deferred`; a statement that succeeds with one is parsed again with
    // `materialize` set. A failed statement never pays for the text.
    bool materialize = false;
    bool deferred = false;

    // Deepest container level entered by the loop in progress.
    std::size_t max_level = 0;

    std::vector<std::size_t> brace_match;  // "{" position to its "}", kNone if open
    bool brace_match_ready = false;

    struct ListMemo {
        bool failed = false;
        bool own_open = false;  // the list itself ran off the end: its own "[" line
        std::uint16_t rel_depth = 0;
        ValueFailure failure{ValueFailure::Kind::MissingValue, 0};
    };
    struct ObjectMemo {
        std::uint8_t failed_states = 0;  // one bit per loop state
        std::uint16_t rel_depth = 0;
    };
    std::vector<ListMemo> list_memo;      // by position, n + 1 entries once used
    std::vector<ObjectMemo> object_memo;  // by position, n + 1 entries once used
    std::vector<std::size_t> visits;      // loop states of the containers being parsed

    // One list or object being parsed: its level, entered on construction;
    // on destruction the visits it recorded are dropped and the outer loop's
    // deepest level comes back, raised by whatever this one reached.
    class Container {
    public:
        Container(Walk& walk, std::size_t depth)
            : level(depth + 1), first_visit(walk.visits.size()), walk_(walk), outer_max_(walk.max_level) {
            walk.max_level = level;
        }
        Container(const Container&) = delete;
        Container& operator=(const Container&) = delete;
        ~Container() {
            walk_.visits.resize(first_visit);
            walk_.max_level = std::max(outer_max_, walk_.max_level);
        }
        // Levels entered below this container so far.
        std::uint16_t depth_below() const { return static_cast<std::uint16_t>(walk_.max_level - level); }

        const std::size_t level;
        const std::size_t first_visit;  // this container's visits start here

    private:
        Walk& walk_;
        const std::size_t outer_max_;
    };

    std::size_t scan_from = kNone;  // last search for "=" or a line end
    std::size_t scan_found = 0;

    std::string scratch;
    // The tree's texts: keys and literals share a few blocks.
    TextPool texts;

    std::size_t last_line() const { return n ? t[n - 1].line : 0; }

    const std::vector<std::size_t>& braces() {
        if (!brace_match_ready) {
            brace_match.assign(n, kNone);
            std::vector<std::size_t> open;
            for (std::size_t p = 0; p < n; ++p) {
                if (t[p].kind == TokenKind::LeftBrace) {
                    open.push_back(p);
                } else if (t[p].kind == TokenKind::RightBrace && !open.empty()) {
                    brace_match[open.back()] = p;
                    open.pop_back();
                }
            }
            brace_match_ready = true;
        }
        return brace_match;
    }

    // The texts of tokens [from, to) joined with nothing between them.
    Text concat(std::size_t from, std::size_t to) {
        if (to == from + 1) return texts.make(t[from].text);
        scratch.clear();
        for (std::size_t p = from; p < to; ++p) scratch.append(t[p].text);
        return texts.make(scratch);
    }
};

// ------------------------------------------------------------------ statements

bool DefaultParser::filter_tokens(std::span<const Token> tokens, std::vector<const Token*>& kept) {
    const bool has_comment = std::any_of(tokens.begin(), tokens.end(), [](const Token& token) {
        return token.kind == TokenKind::Comment;
    });
    if (!has_comment) return false;
    reserve_large(kept, tokens.size());
    for (const Token& token : tokens) {
        if (token.kind != TokenKind::Comment) kept.push_back(&token);
    }
    return true;
}

std::size_t DefaultParser::synchronize(const Walk& walk, std::size_t from) {
    for (std::size_t p = from; p < walk.n; ++p) {
        const TokenKind kind = walk.t[p].kind;
        if (kind == TokenKind::Newline || kind == TokenKind::RightBrace) return p + 1;
    }
    return walk.n;
}

ParseOutput DefaultParser::parse_with_recovery(std::span<const Token> tokens) const {
    return walk_statements(tokens, LaterErrors::Kept);
}

ParseOutput DefaultParser::parse_with_recovery(std::span<const Token> tokens, ErrorsKept kept) const {
    return walk_statements(tokens, kept == ErrorsKept::All ? LaterErrors::Kept : LaterErrors::Dropped);
}

ParseOutput DefaultParser::walk_statements(std::span<const Token> tokens, LaterErrors later) {
    std::vector<const Token*> kept;
    const bool filtered = filter_tokens(tokens, kept);
    Walk walk(TokenSequence(tokens, filtered ? &kept : nullptr));
    const auto& t = walk.t;
    const std::size_t n = walk.n;

    ParseOutput out;
    reserve_large(out.ast, n / 4 + 1);  // most statements are "k = v" and a line end
    // Records a failed statement's error; false when the walk ends with it.
    const auto failed = [&](QimlError error) {
        if (out.errors.empty() || later == LaterErrors::Kept) out.errors.push_back(std::move(error));
        return later != LaterErrors::EndWalk;
    };
    std::size_t i = 0;
    while (i < n) {
        const Token& token = t[i];
        switch (token.kind) {
            case TokenKind::Identifier: {
                auto assignment = parse_assignment(walk, i);
                if (assignment) {
                    auto& parsed = assignment.value();
                    out.ast.emplace_back(AstNode::Assignment{std::move(parsed.key),
                                                             std::move(parsed.value), token.line});
                    i = parsed.next;
                } else {
                    if (!failed(std::move(assignment).error())) return out;
                    i = synchronize(walk, i + 1);
                }
                break;
            }
            case TokenKind::At: {
                std::size_t end = n;
                auto directive = parse_directive(walk, i, end);
                if (directive) {
                    out.ast.emplace_back(std::move(directive).value());
                    i = end;
                } else {
                    if (!failed(std::move(directive).error())) return out;
                    i = end < n ? synchronize(walk, end + 1) : n;
                }
                break;
            }
            case TokenKind::Newline:
            case TokenKind::Comma: ++i; break;
            default: {
                // Anything else cannot begin a statement.
                std::string content = "Expected a key or directive, got '";
                content.append(token.text);
                content += '\'';
                if (!failed(parse_error(token.line, std::move(content),
                                        "Statement must begin with a key or a directive"))) {
                    return out;
                }
                i = synchronize(walk, i + 1);
                break;
            }
        }
    }
    return out;
}

Result<std::vector<AstNode>> DefaultParser::parse(std::span<const Token> tokens) const {
    // Nothing after the first error can change the result.
    ParseOutput out = walk_statements(tokens, LaterErrors::EndWalk);
    if (!out.errors.empty()) return std::move(out.errors.front());
    return std::move(out.ast);
}

Result<DefaultParser::ParsedAssignment> DefaultParser::parse_assignment(Walk& walk, std::size_t i) {
    const auto& t = walk.t;
    const std::size_t n = walk.n;

    // The first "=" or line end after the key's first token. A key that fails
    // is retried from each later resume point on its line, so the last search
    // is reused when it covers this one.
    std::size_t j;
    if (walk.scan_from != kNone && walk.scan_from <= i + 1 && i + 1 <= walk.scan_found) {
        j = walk.scan_found;
    } else {
        j = i + 1;
        while (j < n && t[j].kind != TokenKind::Assign && t[j].kind != TokenKind::Newline) ++j;
        walk.scan_from = i + 1;
        walk.scan_found = j;
    }

    if (j >= n || t[j].kind != TokenKind::Assign) {
        if (i + 1 >= n) return parse_error(t[i].line, "Expected '=', got '<eof>'",
                                           "Assignment operator '=' expected after key");
        std::string content = "Expected '=', got '";
        content.append(t[i + 1].text);
        content += '\'';
        return parse_error(t[i + 1].line, std::move(content),
                           "Assignment operator '=' expected after key");
    }

    walk.deferred = false;
    auto value = parse_value(walk, j + 1, 0);
    if (!value) return value.error().to_error();
    if (walk.deferred) {
        // Same walk again, now building the braced literals' texts.
        walk.materialize = true;
        value = parse_value(walk, j + 1, 0);
        walk.materialize = false;
        walk.deferred = false;
        if (!value) return value.error().to_error();
    }

    // The key is built last: a failed value makes it unnecessary.
    Text key;
    if (j == i + 1) {
        key = walk.texts.make(t[i].text);
    } else {
        walk.scratch.clear();
        for (std::size_t p = i; p < j; ++p) {
            if (p > i) walk.scratch += ' ';
            walk.scratch.append(t[p].text);
        }
        key = walk.texts.make(walk.scratch);
    }
    return ParsedAssignment{std::move(key), std::move(value.value().value), value.value().next};
}

// ---------------------------------------------------------------------- values

DefaultParser::Attempt<DefaultParser::ParsedValue> DefaultParser::parse_value(Walk& walk,
                                                                              std::size_t k,
                                                                              std::size_t depth) {
    using Kind = ValueFailure::Kind;
    const auto& t = walk.t;
    const std::size_t n = walk.n;
    if (k >= n) return ValueFailure{Kind::EndOfInput, walk.last_line()};

    switch (t[k].kind) {
        case TokenKind::LeftBrace: {
            if (depth >= kMaxNestingDepth) return ValueFailure{Kind::TooDeepObject, t[k].line};
            auto object = parse_inline_object(walk, k, depth);
            if (object || object.error().is_depth()) return object;
            return parse_braced_literal(walk, k);
        }
        case TokenKind::LeftBracket:
            if (depth >= kMaxNestingDepth) return ValueFailure{Kind::TooDeepList, t[k].line};
            return parse_inline_list(walk, k, depth);
        default: break;
    }

    std::size_t e = k;
    while (e < n && !ends_literal(t[e].kind)) ++e;
    if (e == k) return ValueFailure{Kind::MissingValue, t[k].line};
    return ParsedValue{ValueNode::make_literal(walk.concat(k, e)), e};
}

DefaultParser::Attempt<DefaultParser::ParsedValue> DefaultParser::parse_inline_list(
    Walk& walk, std::size_t k, std::size_t depth) {
    using Kind = ValueFailure::Kind;
    const auto& t = walk.t;
    const std::size_t n = walk.n;
    const Walk::Container container(walk, depth);
    const std::size_t level = container.level;

    ValueNode::Items items;
    ValueFailure failure{Kind::OpenList, t[k].line};
    bool own_open = false;
    std::size_t m = k + 1;
    while (true) {
        if (!walk.list_memo.empty() && walk.list_memo[std::min(m, n)].failed) {
            const auto& memo = walk.list_memo[std::min(m, n)];
            if (level + memo.rel_depth <= kMaxNestingDepth) {
                own_open = memo.own_open;
                failure = own_open ? ValueFailure{Kind::OpenList, t[k].line} : memo.failure;
                walk.max_level = std::max(walk.max_level, level + memo.rel_depth);
                break;
            }
        }
        walk.visits.push_back(m);
        if (m >= n) {
            own_open = true;
            failure = ValueFailure{Kind::OpenList, t[k].line};
            break;
        }
        const TokenKind kind = t[m].kind;
        if (kind == TokenKind::RightBracket) {
            return ParsedValue{ValueNode::make_list(std::move(items)), m + 1};
        }
        if (kind == TokenKind::Comma) {
            ++m;  // commas are optional and may repeat
            continue;
        }
        auto item = parse_value(walk, m, level);
        if (!item) {
            failure = item.error();
            break;
        }
        items.push_back(std::move(item.value().value));
        m = item.value().next;
    }

    if (!failure.is_depth()) {
        if (walk.list_memo.empty()) walk.list_memo.resize(n + 1);
        const std::uint16_t rel = container.depth_below();
        for (std::size_t v = container.first_visit; v < walk.visits.size(); ++v) {
            auto& memo = walk.list_memo[std::min(walk.visits[v], n)];
            memo.failed = true;
            memo.own_open = own_open;
            memo.rel_depth = std::max(memo.rel_depth, rel);
            memo.failure = failure;
        }
    }
    return failure;
}

DefaultParser::Attempt<DefaultParser::ParsedValue> DefaultParser::parse_inline_object(
    Walk& walk, std::size_t k, std::size_t depth) {
    using Kind = ValueFailure::Kind;
    const auto& t = walk.t;
    const std::size_t n = walk.n;
    const Walk::Container container(walk, depth);
    const std::size_t level = container.level;

    ValueNode::Pairs pairs;
    ValueFailure failure{Kind::NotAnObject, t[k].line};
    bool field_expected = true;
    bool field_seen = false;
    std::size_t m = k + 1;
    while (true) {
        // Loop states: 0 at the start, 1 after a field, 2 after a comma.
        const unsigned state = field_expected ? (field_seen ? 2 : 0) : 1;
        const std::size_t at = std::min(m, n);
        if (!walk.object_memo.empty() && (walk.object_memo[at].failed_states & (1u << state)) &&
            level + walk.object_memo[at].rel_depth <= kMaxNestingDepth) {
            walk.max_level = std::max(walk.max_level, level + walk.object_memo[at].rel_depth);
            break;
        }
        walk.visits.push_back(at * 3 + state);
        if (m >= n) break;
        const TokenKind kind = t[m].kind;
        if (kind == TokenKind::Identifier && field_expected) {
            auto pair = parse_inline_object_pair(walk, m, level);
            if (!pair) {
                failure = pair.error();
                break;
            }
            pairs.emplace_back(walk.texts.make(t[m].text), std::move(pair.value().value));
            m = pair.value().next;
            field_expected = false;
            field_seen = true;
        } else if (kind == TokenKind::RightBrace) {
            if (field_expected && field_seen) break;  // a trailing comma
            return ParsedValue{ValueNode::make_object(std::move(pairs)), m + 1};
        } else if (kind == TokenKind::Comma && !field_expected) {
            field_expected = true;
            ++m;
        } else {
            break;
        }
    }

    if (!failure.is_depth()) {
        if (walk.object_memo.empty()) walk.object_memo.resize(n + 1);
        const std::uint16_t rel = container.depth_below();
        for (std::size_t v = container.first_visit; v < walk.visits.size(); ++v) {
            auto& memo = walk.object_memo[walk.visits[v] / 3];
            memo.failed_states |= static_cast<std::uint8_t>(1u << (walk.visits[v] % 3));
            memo.rel_depth = std::max(memo.rel_depth, rel);
        }
        failure = ValueFailure{Kind::NotAnObject, t[k].line};
    }
    return failure;
}

DefaultParser::Attempt<DefaultParser::ParsedValue> DefaultParser::parse_inline_object_pair(
    Walk& walk, std::size_t m, std::size_t depth) {
    const auto& t = walk.t;
    if (m + 2 >= walk.n || t[m + 1].kind != TokenKind::Assign) {
        return ValueFailure{ValueFailure::Kind::NotAnObject, t[m].line};
    }
    return parse_value(walk, m + 2, depth);
}

// Braces are matched iteratively, so a braced literal needs no depth bound.
DefaultParser::Attempt<DefaultParser::ParsedValue> DefaultParser::parse_braced_literal(
    Walk& walk, std::size_t k) {
    const auto& t = walk.t;
    const std::size_t close = walk.braces()[k];
    if (close == kNone) return ValueFailure{ValueFailure::Kind::OpenBrace, t[k].line};
    if (!walk.materialize) {
        walk.deferred = true;
        return ParsedValue{ValueNode(), close + 1};
    }
    // Each "," gets a blank after it unless one already follows, so that the
    // text, written out and parsed again, gives itself back (blanks outside
    // strings are dropped by the lexer, blanks inside kept).
    std::string& text = walk.scratch;
    text.clear();
    bool after_comma = false;
    for (std::size_t p = k; p <= close; ++p) {
        for (char c : t[p].text) {
            if (after_comma && c != ' ') text += ' ';
            after_comma = c == ',';
            text += c;
        }
    }
    return ParsedValue{ValueNode::make_literal(walk.texts.make(text)), close + 1};
}

// ------------------------------------------------------------------ directives

Result<AstNode::Directive> DefaultParser::parse_directive(Walk& walk, std::size_t i,
                                                          std::size_t& end) {
    const auto& t = walk.t;
    const std::size_t line = t[i].line;
    if (i + 1 >= walk.n) {
        end = walk.n;
        return missing_directive_name_error(line);
    }
    // Whatever follows the "@" is the name, even a line end.
    const std::string_view name = t[i + 1].text;
    std::string args;
    end = collect_directive_args(walk, i + 2, args);
    const std::string_view trimmed = unicode::trim(args);
    if (name == "schema") {
        if (auto status = validate_schema_directive_args(trimmed, line); !status) {
            return std::move(status).error();
        }
    }
    return AstNode::Directive{Text(name), Text(trimmed), std::nullopt, line};
}

std::size_t DefaultParser::collect_directive_args(const Walk& walk, std::size_t s,
                                                  std::string& args) {
    // No floor: a stray "}" or "]" keeps the arguments running on.
    long long brace_depth = 0;
    long long bracket_depth = 0;
    std::size_t p = s;
    for (; p < walk.n; ++p) {
        const Token& token = walk.t[p];
        switch (token.kind) {
            case TokenKind::LeftBrace: ++brace_depth; break;
            case TokenKind::RightBrace: --brace_depth; break;
            case TokenKind::LeftBracket: ++bracket_depth; break;
            case TokenKind::RightBracket: --bracket_depth; break;
            default: break;
        }
        if (should_stop_directive_args(token, brace_depth, bracket_depth)) break;
        if (!args.empty()) args += ' ';
        args.append(token.text);
    }
    return p;
}

bool DefaultParser::should_stop_directive_args(const Token& token, long long brace_depth,
                                               long long bracket_depth) {
    return brace_depth == 0 && bracket_depth == 0 &&
           (token.kind == TokenKind::At || token.kind == TokenKind::Newline);
}

Status DefaultParser::validate_schema_directive_args(std::string_view args, std::size_t line) {
    const std::size_t open = args.find('{');
    const std::string_view name =
        unicode::trim(open == std::string_view::npos ? args : args.substr(0, open));
    if (name.empty()) return parse_error(line, "@schema", "Schema name is missing");
    if (open == std::string_view::npos || !args.ends_with('}')) {
        return parse_error(line, "@schema", "Schema block must end with '}'");
    }
    std::string_view body = args.substr(open + 1);
    while (body.ends_with('}')) body.remove_suffix(1);
    body = unicode::trim(body);

    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t stop = body.find_first_of(",\n", start);
        if (stop == std::string_view::npos) stop = body.size();
        const std::string_view piece = unicode::trim(body.substr(start, stop - start));
        start = stop + 1;
        if (!piece.empty() && piece.find(':') == std::string_view::npos) {
            std::string details = "Field '";
            details.append(piece);
            details += "' must be of the form 'name: type'";
            return parse_error(line, "invalid schema field", std::move(details));
        }
    }
    return {};
}

QimlError DefaultParser::missing_directive_name_error(std::size_t line) {
    return QimlError(ParseError{line, "@", "Directive name expected after '@'"},
                     ErrorDiagnostics("Missing directive name", "Directive requires a name after '@'",
                                      "Use format: @directive_name arguments"));
}

// ----------------------------------------------------------------------- tasks

std::vector<ParseTask> DefaultParser::generate_parse_tasks(std::span<const AstNode> ast) const {
    return qiml::generate_parse_tasks(ast);
}

std::vector<ExecutionTask> DefaultParser::generate_execution_tasks(
    std::span<const AstNode> ast) const {
    return qiml::generate_execution_tasks(ast);
}

}  // namespace qiml
