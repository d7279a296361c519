#include "error/qiml_error.h"

#include <array>
#include <string>

#include "error/source_index.h"

namespace qiml {
namespace {

struct VariantTexts {
    std::string_view name;
    std::string_view code;
    std::string_view title;
    std::string_view default_help;
};

// Indexed by variant index (declared order).
constexpr std::array<VariantTexts, std::variant_size_v<ErrorVariant>> kTexts{{
    {"IoError", "E015", "I/O operation failed", "check file path and permissions."},
    {"ParseError", "E002", "parse error", "check assignment/directive syntax near the highlighted line."},
    {"NotFound", "E006", "entry not found", "verify the referenced key/type/schema exists and is in scope."},
    {"InvalidValue", "E012", "invalid value", "provide a value in the expected format."},
    {"InvalidType", "E003", "type validation failed",
     "ensure the value matches the declared type or update the type declaration."},
    {"DirectiveError", "E007", "directive execution failed", "check directive name and argument format."},
    {"SchemaValidationError", "E004", "schema validation failed",
     "fill required fields and ensure each field value matches its declared type."},
    {"MissingRequiredField", "E005", "missing required field",
     "fill required fields and ensure each field value matches its declared type."},
    {"CircularDependency", "E001", "cyclic dependency detected",
     "types in QIM must be acyclic. Consider using a primitive type or breaking the loop."},
    {"TypeRegistrationConflict", "E010", "type registration conflict",
     "rename the type or remove duplicate @type declarations."},
    {"NestingDepthExceeded", "E013", "nesting depth exceeded", "reduce recursion depth or split nested data."},
    {"MalformedLiteral", "E009", "malformed literal", "ensure object/list literals are balanced and well-formed."},
    {"DirectiveSyntaxError", "E008", "directive syntax error", "check directive name and argument format."},
    {"TypeConversionError", "E011", "type conversion failed",
     "provide a value that can be converted to the requested type."},
    {"LexError", "E014", "lexical analysis failed", "remove or replace unsupported characters."},
}};

std::string concat(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (auto piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (auto piece : pieces) out.append(piece);
    return out;
}

struct ShortMessage {
    std::string operator()(const IoError& e) const { return concat({"IO error: ", e.details}); }
    std::string operator()(const ParseError& e) const {
        return concat({"Parse error at line ", std::to_string(e.line), ": ", e.content, " (", e.details, ")"});
    }
    std::string operator()(const NotFound& e) const {
        return concat({"Key '", e.key, "' not found (", e.context, ")"});
    }
    std::string operator()(const InvalidValue& e) const {
        return concat({"Invalid value: ", e.details, " (expected: ", e.expected, ")"});
    }
    std::string operator()(const InvalidType& e) const {
        return concat({"Invalid type '", e.type_name, "': ", e.details, " (got: ", e.provided, ")"});
    }
    std::string operator()(const DirectiveError& e) const {
        return concat({"Directive '@", e.directive, "' error: ", e.message});
    }
    std::string operator()(const SchemaValidationError& e) const {
        return concat({"Schema '", e.schema, "' field '", e.field, "' (", e.type_name, "): ", e.details});
    }
    std::string operator()(const MissingRequiredField& e) const {
        return concat({"Missing required field '", e.field, "' in schema '", e.schema, "' (type: ",
                       e.field_type, ")"});
    }
    std::string operator()(const CircularDependency& e) const {
        return concat({"Circular dependency detected: ", e.path});
    }
    std::string operator()(const TypeRegistrationConflict& e) const {
        return concat({"Type '", e.type_name, "' already defined as '", e.existing, "', cannot redefine as '",
                       e.new_, "'"});
    }
    std::string operator()(const NestingDepthExceeded& e) const {
        return concat({"Nesting depth exceeded (", std::to_string(e.depth), "): ", e.context});
    }
    std::string operator()(const MalformedLiteral& e) const {
        return concat({"Malformed ", e.literal_type, " literal: ", e.content});
    }
    std::string operator()(const DirectiveSyntaxError& e) const {
        return concat({"Directive '@", e.directive, "' syntax error: got '", e.provided_syntax, "', expected '",
                       e.expected_syntax, "'"});
    }
    std::string operator()(const TypeConversionError& e) const {
        return concat({"Cannot convert '", e.value, "' from ", e.from_type, " to ", e.to_type});
    }
    std::string operator()(const LexError& e) const {
        return concat({"Lexical error at ", std::to_string(e.line), ":", std::to_string(e.column),
                       ": invalid character '", e.character, "'"});
    }
};

// Debug text: the variant name and every field, strings quoted and escaped.
class DebugWriter {
public:
    explicit DebugWriter(std::string_view name) { out_.append(name).append(" { "); }
    DebugWriter& field(std::string_view name, std::string_view value) {
        separator();
        out_.append(name).append(": ");
        quote(value);
        return *this;
    }
    DebugWriter& field(std::string_view name, std::uint64_t value) {
        separator();
        out_.append(name).append(": ").append(std::to_string(value));
        return *this;
    }
    std::string finish(const std::optional<ErrorDiagnostics>& diagnostics) {
        separator();
        out_.append("diagnostics: ");
        if (diagnostics) {
            out_.append("Some(ErrorDiagnostics { what: ");
            quote(diagnostics->what);
            out_.append(", why: ");
            quote(diagnostics->why);
            out_.append(", fix: ");
            quote(diagnostics->fix);
            out_.append(" })");
        } else {
            out_.append("None");
        }
        out_.append(" }");
        return std::move(out_);
    }

private:
    void separator() {
        if (!first_) out_.append(", ");
        first_ = false;
    }
    void quote(std::string_view value) {
        out_.push_back('"');
        for (char c : value) {
            switch (c) {
                case '"': out_.append("\\\""); break;
                case '\\': out_.append("\\\\"); break;
                case '\n': out_.append("\\n"); break;
                case '\r': out_.append("\\r"); break;
                case '\t': out_.append("\\t"); break;
                default: out_.push_back(c);
            }
        }
        out_.push_back('"');
    }

    std::string out_;
    bool first_ = true;
};

}  // namespace

ErrorOrigin::ErrorOrigin(std::string origin_path, std::string origin_source)
    : path(std::move(origin_path)), source(std::move(origin_source)) {}
ErrorOrigin::~ErrorOrigin() = default;

const SourceIndex& ErrorOrigin::index() const {
    std::call_once(index_once_, [this] { index_ = std::make_unique<SourceIndex>(source); });
    return *index_;
}

QimlError::QimlError(ErrorVariant variant, std::optional<ErrorDiagnostics> diagnostics)
    : payload_(std::make_unique<Payload>(Payload{std::move(variant), std::move(diagnostics), nullptr})) {}

QimlError::~QimlError() = default;

std::string_view QimlError::code() const { return kTexts[index()].code; }
std::string_view QimlError::title() const { return kTexts[index()].title; }
std::string_view QimlError::default_help() const { return kTexts[index()].default_help; }
std::string QimlError::short_message() const { return std::visit(ShortMessage{}, payload_->variant); }

std::string QimlError::debug_string() const {
    DebugWriter w(kTexts[index()].name);
    std::visit(
        [&](const auto& e) {
            using V = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<V, IoError>) w.field("details", e.details);
            if constexpr (std::is_same_v<V, ParseError>)
                w.field("line", e.line).field("content", e.content).field("details", e.details);
            if constexpr (std::is_same_v<V, NotFound>) w.field("key", e.key).field("context", e.context);
            if constexpr (std::is_same_v<V, InvalidValue>)
                w.field("details", e.details).field("expected", e.expected);
            if constexpr (std::is_same_v<V, InvalidType>)
                w.field("type_name", e.type_name).field("details", e.details).field("provided", e.provided);
            if constexpr (std::is_same_v<V, DirectiveError>)
                w.field("directive", e.directive).field("message", e.message);
            if constexpr (std::is_same_v<V, SchemaValidationError>)
                w.field("schema", e.schema).field("field", e.field).field("type_name", e.type_name).field(
                    "details", e.details);
            if constexpr (std::is_same_v<V, MissingRequiredField>)
                w.field("schema", e.schema).field("field", e.field).field("field_type", e.field_type);
            if constexpr (std::is_same_v<V, CircularDependency>) w.field("path", e.path);
            if constexpr (std::is_same_v<V, TypeRegistrationConflict>)
                w.field("type_name", e.type_name).field("existing", e.existing).field("new", e.new_);
            if constexpr (std::is_same_v<V, NestingDepthExceeded>)
                w.field("depth", e.depth).field("context", e.context);
            if constexpr (std::is_same_v<V, MalformedLiteral>)
                w.field("literal_type", e.literal_type).field("content", e.content);
            if constexpr (std::is_same_v<V, DirectiveSyntaxError>)
                w.field("directive", e.directive).field("provided_syntax", e.provided_syntax).field(
                    "expected_syntax", e.expected_syntax);
            if constexpr (std::is_same_v<V, TypeConversionError>)
                w.field("from_type", e.from_type).field("to_type", e.to_type).field("value", e.value);
            if constexpr (std::is_same_v<V, LexError>)
                w.field("line", e.line).field("column", e.column).field("character", e.character);
        },
        payload_->variant);
    return w.finish(payload_->diagnostics);
}

QimlError QimlError::with_origin_if_absent(std::shared_ptr<const ErrorOrigin> from) && {
    if (!payload_->origin) payload_->origin = std::move(from);
    return std::move(*this);
}

}  // namespace qiml
