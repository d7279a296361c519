#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "aot/compile_text.h"
#include "aot/frontend_errors.h"
#include "aot/line_compiler.h"

using namespace qiml;
using namespace qiml::aot;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs stored_pairs(const CookedAotBlob& blob) {
    Pairs pairs;
    for (std::size_t i = 1; i < blob.nodes.size(); ++i) {
        const Span k = blob.key_spans[i], v = blob.value_spans[i];
        pairs.emplace_back(blob.string_blob.substr(k.start, k.len), blob.string_blob.substr(v.start, v.len));
    }
    return pairs;
}

Pairs compiled(const std::string& text) {
    auto blob = compile_text(text);
    if (!blob.ok()) {
        ADD_FAILURE() << "compile failed: " << blob.error().front().short_message();
        return {};
    }
    return stored_pairs(*blob);
}

TEST(LineCompiler, StoresTrimmedValuesWithOneQuotePairRemoved) {
    const std::vector<std::pair<std::string, Pairs>> cases = {
        {"a = 1 # note", {{"a", "1"}}},
        {"a = x#y", {{"a", "x#y"}}},
        {"k = \"a=b\"", {{"k", "a=b"}}},
        {"a = 'x'", {{"a", "x"}}},
        {"a = 'x", {{"a", "'x"}}},
        {"a = {b = 1}", {{"a", "{b = 1}"}}},
        {"a = [ 1, 2 ]", {{"a", "[ 1, 2 ]"}}},
        {"a = {'q'}", {{"a", "{'q'}"}}},
        {"a b = 1", {{"a b", "1"}}},
        {"'k' = v", {{"'k'", "v"}}},
        {"  a  =  two words  ", {{"a", "two words"}}},
        {"a = 1 = 2", {{"a", "1 = 2"}}},
        {"a = '' x", {{"a", "'' x"}}},
        {"url = http://x#frag # c", {{"url", "http://x#frag"}}},
        {"a = $b\nb = 2", {{"a", "$b"}, {"b", "2"}}},
        {"a = 1\r\nb = 2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"\n\n# c\n  \na = 1", {{"a", "1"}}},
        {"a = 1\na = 2", {{"a", "1"}, {"a", "2"}}},
        {"x = \xC3\xA9t\xC3\xA9", {{"x", "\xC3\xA9t\xC3\xA9"}}},
        // U+3000 around the value is trimmed.
        {"x =\xE3\x80\x80v\xE3\x80\x80", {{"x", "v"}}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(compiled(text), expected) << "text: " << text;
    }
}

TEST(LineCompiler, SplitAssignmentTestsEmptinessBeforeUnquoting) {
    auto pair = split_assignment("a = \"\"");
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(pair->first, "a");
    EXPECT_EQ(pair->second, "");
    for (std::string_view s : {"x", "= 1", "a =", "a = ", " = "}) {
        EXPECT_FALSE(split_assignment(s).has_value()) << s;
    }
}

struct LineErrorCase {
    std::string text;
    std::vector<std::pair<std::uint64_t, std::string>> errors;  // line, content
};

TEST(LineCompiler, LinesWithoutAnAssignmentAreParseErrorsInLineOrder) {
    const std::vector<LineErrorCase> cases = {
        {"a = 1\nb = 2\nx", {{3, "x"}}},
        {"= 1", {{1, "= 1"}}},
        {"a =", {{1, "a ="}}},
        {"x # note", {{1, "x # note"}}},
        {"  x  \r\n", {{1, "  x  "}}},
        // Errors on lines 2 and 5; the empty value on line 3 is never validated.
        {"a = 1\nbad\nc = ''\n\nalso bad # c", {{2, "bad"}, {5, "also bad # c"}}},
        // A multi-line object is not one line: the closing brace is an error.
        {"obj = {\n  a = 1\n}", {{3, "}"}}},
        // Six errors: more than the inline capacity of the list.
        {"1\n2\n3\n4\n5\n6", {{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}}},
    };
    for (const auto& c : cases) {
        auto blob = compile_text(c.text);
        ASSERT_FALSE(blob.ok()) << c.text;
        const ErrorList& errors = blob.error();
        ASSERT_EQ(errors.size(), c.errors.size()) << c.text;
        for (std::size_t i = 0; i < errors.size(); ++i) {
            const auto* parse = errors[i].get_if<ParseError>();
            ASSERT_NE(parse, nullptr) << c.text;
            EXPECT_EQ(parse->line, c.errors[i].first) << c.text;
            EXPECT_EQ(parse->content, c.errors[i].second) << c.text;
            EXPECT_EQ(parse->details, "expected 'key = value' assignment");
            EXPECT_EQ(errors[i].diagnostics(), nullptr);
        }
    }
}

TEST(LineCompiler, MultiLineObjectStoresItsOpeningBraceAlone) {
    auto blob = compile_text("obj = {\n  a = 1\n");
    ASSERT_TRUE(blob.ok());
    EXPECT_EQ(stored_pairs(*blob), (Pairs{{"obj", "{"}, {"a", "1"}}));
}

TEST(ReleaseValidation, ReferencesMayPointAnywhereInTheFile) {
    for (std::string text : {"a = 1\nb = $a", "b = $a\na = 1", "a = $a", "a = $b\nb = $a"}) {
        auto blob = compile_text(text);
        EXPECT_TRUE(blob.ok()) << text;
    }
    EXPECT_EQ(compiled("a = 1\nb = $a"), (Pairs{{"a", "1"}, {"b", "$a"}}));
    // A quoted reference is unquoted first, then tested.
    EXPECT_EQ(compiled("a = 1\nb = '$a'"), (Pairs{{"a", "1"}, {"b", "$a"}}));
}

struct ReleaseErrorCase {
    std::string text;
    std::size_t variant_index;
    std::string first;   // details, or key
    std::string second;  // expected, or context
};

TEST(ReleaseValidation, ReportsTheFirstFailureAlone) {
    const std::size_t not_found = 2, invalid_value = 3;
    const std::vector<ReleaseErrorCase> cases = {
        {"a = $missing", not_found, "missing", "release reference validation"},
        {"a = $", not_found, "", "release reference validation"},
        {"a = \"\"", invalid_value, "empty key/value at node 1", "non-empty key and value"},
        {"a = ''", invalid_value, "empty key/value at node 1", "non-empty key and value"},
        {"x = 1\ny = 2\na = ''", invalid_value, "empty key/value at node 3", "non-empty key and value"},
        // Empty values are checked before references, whatever their order.
        {"r = $nope\na = ''", invalid_value, "empty key/value at node 2", "non-empty key and value"},
        // References are checked in push order; the first missing one wins.
        {"r = $one\ns = $two", not_found, "one", "release reference validation"},
        // Keys are compared byte for byte.
        {"A = 1\nb = $a", not_found, "a", "release reference validation"},
    };
    for (const auto& c : cases) {
        auto blob = compile_text(c.text);
        ASSERT_FALSE(blob.ok()) << c.text;
        ASSERT_EQ(blob.error().size(), 1u) << c.text;
        const QimlError& error = blob.error().front();
        ASSERT_EQ(error.index(), c.variant_index) << c.text;
        if (const auto* missing = error.get_if<NotFound>()) {
            EXPECT_EQ(missing->key, c.first);
            EXPECT_EQ(missing->context, c.second);
        } else if (const auto* invalid = error.get_if<InvalidValue>()) {
            EXPECT_EQ(invalid->details, c.first);
            EXPECT_EQ(invalid->expected, c.second);
        }
        EXPECT_EQ(error.diagnostics(), nullptr);
    }
}

TEST(ReleaseValidation, StaysFastWithManyKeysAndReferences) {
    std::string text;
    const int keys = 100000;
    for (int i = 0; i < keys; ++i) {
        text += "k" + std::to_string(i) + " = " + (i % 2 ? "$k" + std::to_string(keys - 1 - i) : "v") + "\n";
    }
    auto blob = compile_text(text);
    ASSERT_TRUE(blob.ok());
    EXPECT_EQ(blob->nodes.size(), static_cast<std::size_t>(keys) + 1);
}

TEST(PipelineDecision, OnlyALineThatBeginsWithAtCounts) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a = 1\n@import x", true},
        {"a = 1\n   @import x", true},
        {"\t@type t = i32", true},
        {"@", true},
        {"# @import x", false},
        {"a = @b", false},
        {"a = 1 # @import", false},
        {"", false},
        {"a = 1\r\n@x\r\n", true},
        // A Unicode space before "@" is leading whitespace too.
        {"\xE3\x80\x80@import x", true},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(should_use_pipeline_compile(text), expected) << text;
    }
}

TEST(PipelineCompiler, StoresTheEvaluatedValuesOncePerKey) {
    Pairs pairs = compiled("@type port = i32\na = \"quoted\"\nb = { x = 1 }\na = hello world\n");
    std::sort(pairs.begin(), pairs.end());  // the evaluated map has no defined order
    EXPECT_EQ(pairs, (Pairs{{"a", "helloworld"}, {"b", "{ x = 1 }"}, {"b.x", "1"}}));
    EXPECT_EQ(compiled("@type t = i32\nc = \"q\"\n"), (Pairs{{"c", "\"q\""}}));  // quotes kept
}

TEST(PipelineCompiler, ReturnsTheEvaluationErrorsUnchanged) {
    auto blob = compile_text("@foo bar\n@schema { x: i32 }\n");
    ASSERT_FALSE(blob.ok());
    ASSERT_EQ(blob.error().size(), 2u);
    EXPECT_EQ(blob.error()[0].get_if<ParseError>()->details, "Schema name is missing");
    EXPECT_EQ(blob.error()[1].get_if<ParseError>()->line, 1u);  // the unknown directive's parse task
}

TEST(PipelineCompiler, ReferencesNeverReachIt) {
    // No token begins with "$", so an unquoted reference is a lexical error, and
    // a quoted one keeps its quote, so it is no reference for release validation.
    auto blob = compile_text("@type t = i32\nref = $missing\n");
    ASSERT_FALSE(blob.ok());
    ASSERT_EQ(blob.error().size(), 1u);
    ASSERT_TRUE(blob.error().front().is<LexError>());
    EXPECT_EQ(compiled("@type t = i32\nref = \"$missing\"\n"), (Pairs{{"ref", "\"$missing\""}}));
}

TEST(FrontendErrors, HoldsFourInlineThenSpillsKeepingOrder) {
    FrontendErrors errors;
    EXPECT_FALSE(finalize_frontend_errors(FrontendErrors{}).has_value());
    for (int i = 1; i <= 6; ++i) {
        push_frontend_error(errors, QimlError(IoError{std::to_string(i)}));
        EXPECT_EQ(errors.spilled(), i > 4) << i;
    }
    auto list = finalize_frontend_errors(std::move(errors));
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ((*list)[i].get_if<IoError>()->details, std::to_string(i + 1));

    // A compilation that keeps its first error alone drops the others.
    FrontendErrors first(ErrorsKept::First);
    for (int i = 1; i <= 6; ++i) push_frontend_error(first, QimlError(IoError{std::to_string(i)}));
    auto kept = finalize_frontend_errors(std::move(first));
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ(kept->front().get_if<IoError>()->details, "1");
}

}  // namespace
