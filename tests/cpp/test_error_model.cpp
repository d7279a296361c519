#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error/qiml_error.h"
#include "error/result.h"

namespace qiml {
namespace {

struct VariantCase {
    QimlError (*make)();
    std::string_view code;
    std::string_view title;
    std::string_view short_message;
    std::string_view default_help;
};

// Every variant: its code, title, one-line message and default help.
const VariantCase kVariants[] = {
    {[] { return QimlError(IoError{"disk gone"}); }, "E015", "I/O operation failed", "IO error: disk gone",
     "check file path and permissions."},
    {[] { return QimlError(ParseError{3, "x", "bad"}); }, "E002", "parse error", "Parse error at line 3: x (bad)",
     "check assignment/directive syntax near the highlighted line."},
    {[] { return QimlError(NotFound{"k", "ctx"}); }, "E006", "entry not found", "Key 'k' not found (ctx)",
     "verify the referenced key/type/schema exists and is in scope."},
    {[] { return QimlError(InvalidValue{"d", "e"}); }, "E012", "invalid value", "Invalid value: d (expected: e)",
     "provide a value in the expected format."},
    {[] { return QimlError(InvalidType{"t", "d", "p"}); }, "E003", "type validation failed",
     "Invalid type 't': d (got: p)", "ensure the value matches the declared type or update the type declaration."},
    {[] { return QimlError(DirectiveError{"import", "m"}); }, "E007", "directive execution failed",
     "Directive '@import' error: m", "check directive name and argument format."},
    {[] { return QimlError(SchemaValidationError{"S", "f", "i32", "d"}); }, "E004", "schema validation failed",
     "Schema 'S' field 'f' (i32): d",
     "fill required fields and ensure each field value matches its declared type."},
    {[] { return QimlError(MissingRequiredField{"S", "f", "i32"}); }, "E005", "missing required field",
     "Missing required field 'f' in schema 'S' (type: i32)",
     "fill required fields and ensure each field value matches its declared type."},
    {[] { return QimlError(CircularDependency{"a -> b -> a"}); }, "E001", "cyclic dependency detected",
     "Circular dependency detected: a -> b -> a",
     "types in QIM must be acyclic. Consider using a primitive type or breaking the loop."},
    {[] { return QimlError(TypeRegistrationConflict{"T", "i32", "f64"}); }, "E010", "type registration conflict",
     "Type 'T' already defined as 'i32', cannot redefine as 'f64'",
     "rename the type or remove duplicate @type declarations."},
    {[] { return QimlError(NestingDepthExceeded{256, "inline list"}); }, "E013", "nesting depth exceeded",
     "Nesting depth exceeded (256): inline list", "reduce recursion depth or split nested data."},
    {[] { return QimlError(MalformedLiteral{"inline object", "{"}); }, "E009", "malformed literal",
     "Malformed inline object literal: {", "ensure object/list literals are balanced and well-formed."},
    {[] { return QimlError(DirectiveSyntaxError{"schema", "x", "y"}); }, "E008", "directive syntax error",
     "Directive '@schema' syntax error: got 'x', expected 'y'", "check directive name and argument format."},
    {[] { return QimlError(TypeConversionError{"string", "i32", "x"}); }, "E011", "type conversion failed",
     "Cannot convert 'x' from string to i32", "provide a value that can be converted to the requested type."},
    {[] { return QimlError(LexError{2, 7, "~"}); }, "E014", "lexical analysis failed",
     "Lexical error at 2:7: invalid character '~'", "remove or replace unsupported characters."},
};

TEST(ErrorModel, EveryVariantHasItsCodeTitleMessageAndHelp) {
    std::size_t index = 0;
    for (const auto& c : kVariants) {
        QimlError error = c.make();
        SCOPED_TRACE(std::string(c.code));
        EXPECT_EQ(error.index(), index++);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.title(), c.title);
        EXPECT_EQ(error.short_message(), c.short_message);
        EXPECT_EQ(error.default_help(), c.default_help);
        EXPECT_EQ(error.diagnostics(), nullptr);
    }
}

TEST(ErrorModel, ParseErrorWithEmptyContentHasTwoBlanksBeforeTheParenthesis) {
    QimlError error(ParseError{4, "", "details"});
    EXPECT_EQ(error.short_message(), "Parse error at line 4:  (details)");
}

TEST(ErrorModel, DiagnosticsAreKeptInOrder) {
    QimlError error(IoError{"x"}, ErrorDiagnostics{"what", "why", "fix"});
    ASSERT_NE(error.diagnostics(), nullptr);
    EXPECT_EQ(error.diagnostics()->what, "what");
    EXPECT_EQ(error.diagnostics()->why, "why");
    EXPECT_EQ(error.diagnostics()->fix, "fix");
}

TEST(ErrorModel, DebugTextNamesTheVariantAndEveryField) {
    QimlError plain(ParseError{2, "b = \"x\"", "unclosed"});
    EXPECT_EQ(plain.debug_string(),
              "ParseError { line: 2, content: \"b = \\\"x\\\"\", details: \"unclosed\", diagnostics: None }");
    QimlError with_diagnostics(TypeRegistrationConflict{"T", "a", "b"}, ErrorDiagnostics{"w", "y", "f"});
    EXPECT_EQ(with_diagnostics.debug_string(),
              "TypeRegistrationConflict { type_name: \"T\", existing: \"a\", new: \"b\", diagnostics: "
              "Some(ErrorDiagnostics { what: \"w\", why: \"y\", fix: \"f\" }) }");
}

TEST(ErrorModel, ErrorsMoveIntoListsAndResults) {
    static_assert(!std::is_copy_constructible_v<QimlError>);
    ErrorList list;
    list.push_back(QimlError(IoError{"a"}));
    list.push_back(QimlError(IoError{"b"}));
    Result<int, ErrorList> failed(std::move(list));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().size(), 2u);
    EXPECT_EQ(failed.error()[1].short_message(), "IO error: b");

    Result<std::string> ok(std::string("value"));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(*ok, "value");
    Status status;
    EXPECT_TRUE(status.ok());
    Status failure(QimlError(IoError{"x"}));
    EXPECT_FALSE(failure.ok());
}

TEST(ErrorModel, OriginIsAttachedOnceAndTheInnermostWins) {
    auto inner = std::make_shared<const ErrorOrigin>("inner.qiml", "x = 1\n");
    auto outer = std::make_shared<const ErrorOrigin>("outer.qiml", "y = 2\n");
    QimlError error = QimlError(IoError{"x"}).with_origin_if_absent(inner).with_origin_if_absent(outer);
    ASSERT_NE(error.origin(), nullptr);
    EXPECT_EQ(error.origin()->path, "inner.qiml");
}

}  // namespace
}  // namespace qiml
