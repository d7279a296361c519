#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace qiml {

// The fifteen kinds of QimlError, in their declared order (the order is the
// variant index; the codes do not follow it). Fields are in declared order.

struct IoError {
    std::string details;
};

struct ParseError {
    std::uint64_t line;  // 1-based; 0 means "no line"
    std::string content;
    std::string details;
};

struct NotFound {
    std::string key;
    std::string context;
};

struct InvalidValue {
    std::string details;
    std::string expected;
};

struct InvalidType {
    std::string type_name;
    std::string details;
    std::string provided;
};

struct DirectiveError {
    std::string directive;
    std::string message;
};

struct SchemaValidationError {
    std::string schema;
    std::string field;
    std::string type_name;
    std::string details;
};

struct MissingRequiredField {
    std::string schema;
    std::string field;
    std::string field_type;
};

struct CircularDependency {
    std::string path;  // names joined by " -> "
};

struct TypeRegistrationConflict {
    std::string type_name;
    std::string existing;
    std::string new_;  // the field is called `new`, a C++ keyword
};

struct NestingDepthExceeded {
    std::uint64_t depth;
    std::string context;
};

struct MalformedLiteral {
    std::string literal_type;
    std::string content;
};

struct DirectiveSyntaxError {
    std::string directive;
    std::string provided_syntax;
    std::string expected_syntax;
};

struct TypeConversionError {
    std::string from_type;
    std::string to_type;
    std::string value;
};

struct LexError {
    std::uint64_t line;
    std::uint64_t column;  // 1-based, in characters
    std::string character;
};

using ErrorVariant =
    std::variant<IoError, ParseError, NotFound, InvalidValue, InvalidType, DirectiveError,
                 SchemaValidationError, MissingRequiredField, CircularDependency,
                 TypeRegistrationConflict, NestingDepthExceeded, MalformedLiteral,
                 DirectiveSyntaxError, TypeConversionError, LexError>;

}  // namespace qiml
