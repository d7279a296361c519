// @derive: the derive import of the parse stage, its checks and its defaults.
#include <gtest/gtest.h>

#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "error/render_context.h"
#include "error/source_index.h"
#include "pipeline/executor_traits/default_parser_executor.h"
#include "pipeline_test_support.h"

namespace qiml {
namespace {

using test::evaluate;
using test::short_messages;
using test::sorted_keys;
using test::sorted_pairs;
using Pairs = std::vector<std::pair<std::string, std::string>>;

class Derive : public test::WorkingDirectoryTest {
protected:
    // Runs one derive import against a context of its own.
    Status derive(std::string_view path) { return executor.resolve_derive_import(path, arena, context); }
    bool has_type(std::string_view name) const { return context.types.count(name) != 0; }

    std::pmr::monotonic_buffer_resource arena;
    ExecutionContext context{Text("inline")};
    DefaultParserExecutor executor;
};

TEST_F(Derive, RegistersTypesAndSchemasButNoValuesOrImports) {
    write_file("base.qiml",
               "x = 1\n"
               "@type t = i32\n"
               "@schema P { a: i32, b*: string, c*: list<i32> }\n"
               "@import nothing.qiml\n"
               "# a comment\n");
    auto result = evaluate("@derive base.qiml::P\na = 5\n");
    ASSERT_TRUE(result.ok()) << result.error().front().render_compiler_style();
    const PipelineOutput& out = result.value();
    EXPECT_EQ(sorted_pairs(out.map), (Pairs{{"a", "5"}, {"b", "\"\""}, {"c", "[]"}}));
    EXPECT_EQ(sorted_keys(out.schemas), (std::vector<std::string>{"P"}));
    EXPECT_EQ(out.schemas.at(Text("P")).line, 3u);  // a line of the derived file
    EXPECT_EQ(out.types.at(Text("t")).spec.view(), "i32");
    EXPECT_EQ(out.types.at(Text("list<i32>")).default_value, std::optional<Text>("[]"));
}

TEST_F(Derive, DefaultsFillOnlyAbsentFieldsOfTypesThatHaveOne) {
    write_file("base.qiml",
               "@type Alias = string\n"
               "@type Ids = list<i32>\n"
               "@schema Cfg { port*: i32, when*: time::datetime, alias*: Alias, ids*: Ids, flag*: bool, "
               "name: string }\n"
               "@schema Other { port*: f64, extra*: color }\n");
    const test::MapCase cases[] = {
        {"defaults of one schema", "@derive base.qiml::Cfg\nname = \"n\"",
         {{"flag", "false"}, {"ids", "[]"}, {"name", "\"n\""}, {"port", "0"}}},
        {"a document value is kept", "@derive base.qiml::Cfg\nname = 1\nport = 8",
         {{"flag", "false"}, {"ids", "[]"}, {"name", "1"}, {"port", "8"}}},
        {"the first schema of the path supplies a key", "@derive base.qiml::Other::Cfg\nname = 1",
         {{"extra", "#000000"}, {"flag", "false"}, {"ids", "[]"}, {"name", "1"}, {"port", "0"}}},
        {"no schema names fill nothing", "@derive base.qiml\nname = 1", {{"name", "1"}}},
    };
    test::expect_evaluated_maps(cases);
}

TEST_F(Derive, CompletenessCheckNamesTheMissingFieldOrSchema) {
    write_file("base.qiml", "@schema S { a: i32, b*: i32 }\n@schema T { c: i32 }\n");
    struct Case {
        const char* text;
        const char* inner;  // the short message of the nested error
    };
    const Case cases[] = {
        {"@derive base.qiml::S\n",
         "Schema 'S' field 'a' (i32): Missing required field 'a' from derived schema 'S'"},
        {"@derive base.qiml::Nope\n", "Key 'Nope' not found (schema derivation)"},
        {"@derive base.qiml::S::T\na = 1", "Schema 'T' field 'c' (i32): Missing required field 'c' from derived schema 'T'"},
        {"@derive base.qiml::\na = 1", "Key '' not found (schema derivation)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = evaluate(c.text);
        ASSERT_FALSE(result.ok());
        ASSERT_EQ(result.error().size(), 1u);
        const auto* error = result.error()[0].get_if<DirectiveError>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->directive, "validation");
        EXPECT_TRUE(error->message.starts_with("Validation error: error[E"));
        EXPECT_NE(error->message.find(c.inner), std::string::npos) << error->message;
    }
}

TEST_F(Derive, SchemasAfterAFailureAreMissingForTheCompletenessCheck) {
    // Registered before the failing statement: the schema stays and the check passes.
    write_file("before.qiml", "@schema S { a: i32 }\n@foo\n");
    auto kept = evaluate("@derive before.qiml::S\na = 1\n");
    ASSERT_FALSE(kept.ok());
    ASSERT_EQ(kept.error().size(), 1u);
    EXPECT_TRUE(kept.error()[0].is<ParseError>());

    // After it: never registered, so the check reports the schema as well.
    write_file("after.qiml", "@foo\n@schema S { a: i32 }\n");
    auto lost = evaluate("@derive after.qiml::S\na = 1\n");
    ASSERT_FALSE(lost.ok());
    ASSERT_EQ(lost.error().size(), 2u);
    EXPECT_TRUE(lost.error()[0].is<ParseError>());
    ASSERT_TRUE(lost.error()[1].is<DirectiveError>());
    EXPECT_NE(lost.error()[1].get_if<DirectiveError>()->message.find("Key 'S' not found (schema derivation)"),
              std::string::npos);
}

TEST_F(Derive, EachFileIsReadOncePerEvaluation) {
    write_file("base.qiml", "@schema A { a*: i32 }\n@schema B { b*: i32 }\n");
    ASSERT_TRUE(derive("base.qiml::A").ok());
    EXPECT_TRUE(context.is_imported("base.qiml"));
    // A second read would now fail on the lexer; the recorded path skips it.
    write_file("base.qiml", "$$$\n");
    EXPECT_TRUE(derive("base.qiml::B").ok());
    // Paths compare as written.
    EXPECT_FALSE(derive("./base.qiml").ok());
}

TEST_F(Derive, AFailureKeepsEarlierRegistrationsAndIsNotRecorded) {
    write_file("base.qiml", "@type t = i32\n@foo\n@type u = i32\n");
    Status failed = derive("base.qiml");
    ASSERT_FALSE(failed.ok());
    const auto* error = failed.error().get_if<ParseError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->details, "Unknown directive: @foo");
    EXPECT_TRUE(has_type("t"));
    EXPECT_FALSE(has_type("u"));
    EXPECT_FALSE(context.is_imported("base.qiml"));

    // Not recorded, so a later derive runs the file again: from the text
    // read once in this evaluation, whatever the file holds since, and read
    // anew by the next evaluation.
    write_file("base.qiml", "@type t = i32\n@type u = i32\n");
    Status again = derive("base.qiml");
    ASSERT_FALSE(again.ok());
    ASSERT_NE(again.error().get_if<ParseError>(), nullptr);
    EXPECT_EQ(again.error().get_if<ParseError>()->details, "Unknown directive: @foo");
    EXPECT_FALSE(has_type("u"));

    ExecutionContext next{Text("inline")};
    EXPECT_TRUE(executor.resolve_derive_import("base.qiml", arena, next).ok());
    EXPECT_EQ(next.types.count(std::string_view("u")), 1u);
    EXPECT_TRUE(next.is_imported("base.qiml"));
}

TEST_F(Derive, LexOrParseErrorsOfTheFileRegisterNothing) {
    struct Case {
        const char* content;
        const char* message;
    };
    const Case cases[] = {
        {"@type t = i32\nx = $\n", "Lexical error at 2:5: invalid character '$'"},
        {"@type t = i32\nb c\nd e\n",
         "Parse error at line 2: Expected '=', got 'c' (Assignment operator '=' expected after key)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        ExecutionContext fresh{Text("inline")};
        write_file("base.qiml", c.content);
        Status failed = executor.resolve_derive_import("base.qiml", arena, fresh);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().short_message(), c.message);
        EXPECT_EQ(fresh.types.count(std::string_view("t")), 0u);
        EXPECT_FALSE(fresh.is_imported("base.qiml"));
        ASSERT_NE(failed.error().origin(), nullptr);
        EXPECT_EQ(failed.error().origin()->path, "base.qiml");
        EXPECT_EQ(failed.error().origin()->source, c.content);
    }
}

TEST_F(Derive, ReadFailuresNameThePathAndCarryNoOrigin) {
    write_file("bad.qiml", std::string("@type t = i32\n\xff\n"));
    struct Case {
        const char* path;
        const char* details;
    };
    const Case cases[] = {
        {"missing.qiml::S", "Failed to read imported file 'missing.qiml': No such file or directory (os error 2)"},
        {"::S", "Failed to read imported file '': No such file or directory (os error 2)"},
        {"\"bad.qiml\"", "Failed to read imported file '\"bad.qiml\"': No such file or directory (os error 2)"},
        {"bad.qiml", "Failed to read imported file 'bad.qiml': stream did not contain valid UTF-8"},
        {"/dev/zero::S", "Failed to read imported file '/dev/zero': File too large (os error 27)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Status failed = derive(c.path);
        ASSERT_FALSE(failed.ok());
        const auto* error = failed.error().get_if<IoError>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->details, c.details);
        EXPECT_EQ(failed.error().origin(), nullptr);
    }
    Status empty = derive("");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().short_message(), "Directive '@derive' error: Empty derive path");
}

TEST_F(Derive, RenderContextIsRestoredAfterEveryDerive) {
    write_file("good.qiml", "@type t = i32\n");
    write_file("bad.qiml", "@foo\n");
    for (const char* path : {"good.qiml", "bad.qiml", "missing.qiml", ""}) {
        SCOPED_TRACE(path);
        set_error_render_context("doc", "doc text");
        (void)derive(path);
        const ErrorRenderContext after = get_error_render_context();
        EXPECT_EQ(after.path, "doc");
        EXPECT_EQ(after.source, "doc text");
    }
}

// A document of many derives has its text in hand again after each, as it
// was: not a copy, and with the index its reports built, so that neither
// the text nor its index is made again for every derive.
TEST_F(Derive, TheDocumentsTextAndIndexComeBackAfterEveryDerive) {
    write_file("good.qiml", "@type t = i32\n");
    write_file("outer.qiml", "@derive bad.qiml\n");
    write_file("bad.qiml", "@foo\n");
    const std::string text = "@derive bad.qiml\n" + std::string(4000, 'x') + "\n";
    for (const char* path : {"good.qiml", "bad.qiml", "outer.qiml", "missing.qiml"}) {
        SCOPED_TRACE(path);
        set_error_render_context("doc", text);
        const RenderSource before = current_render_source();
        const SourceIndex* built = &before.index;
        const char* held = before.context.source.data();
        (void)derive(path);
        // Holds any memory an index freed, so one built again cannot take
        // the old address and pass for the kept one.
        const auto placeholder = std::make_unique<SourceIndex>("placeholder");
        const RenderSource after = current_render_source();
        EXPECT_EQ(after.context.path, "doc");
        EXPECT_EQ(after.context.source.data(), held);
        EXPECT_EQ(&after.index, built);
        EXPECT_EQ(placeholder->line(1), "placeholder");
    }
}

TEST_F(Derive, ErrorsOfTheDerivedFileRenderUnderThatFile) {
    write_file("base.qiml", "@type t = i32\n@foo\n");
    auto result = evaluate("x = 1\n@derive base.qiml\n");
    ASSERT_FALSE(result.ok());
    ASSERT_EQ(result.error().size(), 1u);
    const auto* error = result.error()[0].get_if<ParseError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line, 2u);  // the @derive line of the document
    EXPECT_EQ(error->details,
              "Parse error: error[E002]: parse error\n"
              " --> base.qiml:2:1\n"
              " |\n"
              " 2 | @foo\n"
              " | ^ Unknown directive: @foo\n"
              " | ^-- here\n"
              " |\n"
              " help: Known directives: @import, @derive, @schema, @type\n");
    // The outer error belongs to the document.
    EXPECT_EQ(result.error()[0].origin(), nullptr);
    EXPECT_NE(result.error()[0].render_compiler_style().find(" --> raw_string:2:1\n |\n 2 | @derive base.qiml\n"),
              std::string::npos);
}

TEST_F(Derive, TheInnermostFileOwnsAnError) {
    write_file("base.qiml", "@derive inner.qiml\n");
    write_file("inner.qiml", "a = 1\n\nb c\n");
    Status failed = derive("base.qiml");
    ASSERT_FALSE(failed.ok());
    ASSERT_NE(failed.error().origin(), nullptr);
    EXPECT_EQ(failed.error().origin()->path, "inner.qiml");
    EXPECT_NE(failed.error().render_compiler_style().find(" --> inner.qiml:3:1\n |\n 3 | b c\n"), std::string::npos);

    // A read failure inside a derived file is reported under that file.
    write_file("outer.qiml", "\n@derive gone.qiml\n");
    Status unread = derive("outer.qiml");
    ASSERT_FALSE(unread.ok());
    ASSERT_NE(unread.error().origin(), nullptr);
    EXPECT_EQ(unread.error().origin()->path, "outer.qiml");
}

TEST_F(Derive, CyclesEndWithTheChainOfPaths) {
    write_file("self.qiml", "@derive self.qiml::S\n");
    write_file("a.qiml", "@type ta = i32\n@derive b.qiml\n");
    write_file("b.qiml", "@type tb = i32\n@derive a.qiml::X\n");
    write_file("x.qiml", "@derive a.qiml\n");
    struct Case {
        const char* path;
        const char* chain;
        const char* origin;
    };
    const Case cases[] = {
        {"self.qiml::S", "self.qiml -> self.qiml", "self.qiml"},
        {"a.qiml", "a.qiml -> b.qiml -> a.qiml", "b.qiml"},
        {"x.qiml::Q", "x.qiml -> a.qiml -> b.qiml -> a.qiml", "b.qiml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ExecutionContext fresh{Text("inline")};
        Status failed = executor.resolve_derive_import(c.path, arena, fresh);
        ASSERT_FALSE(failed.ok());
        const auto* error = failed.error().get_if<CircularDependency>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->path, c.chain);
        ASSERT_NE(failed.error().origin(), nullptr);
        EXPECT_EQ(failed.error().origin()->path, c.origin);
        EXPECT_TRUE(fresh.imported_files.empty());
    }
}

TEST_F(Derive, SharedFilesAreNoCycle) {
    // Both branches derive common.qiml; the second finds it recorded.
    write_file("top.qiml", "@derive left.qiml\n@derive right.qiml\n");
    write_file("left.qiml", "@derive common.qiml\n@type l = c\n");
    write_file("right.qiml", "@derive common.qiml\n@type r = c\n");
    write_file("common.qiml", "@type c = i32\n");
    auto result = evaluate("@derive top.qiml\n@derive top.qiml\n@type mine = r\n");
    ASSERT_TRUE(result.ok()) << result.error().front().render_compiler_style();
    for (const char* name : {"c", "l", "r", "mine"}) {
        EXPECT_EQ(result.value().types.count(std::string_view(name)), 1u) << name;
    }
}

TEST_F(Derive, DeepChainsStopAtTheLimit) {
    const std::size_t files = DefaultParserExecutor::kMaxDeriveDepth + 2;
    for (std::size_t i = 0; i < files; ++i) {
        write_file("f" + std::to_string(i) + ".qiml", "@derive f" + std::to_string(i + 1) + ".qiml\n");
    }
    Status failed = derive("f0.qiml");
    ASSERT_FALSE(failed.ok());
    const auto* error = failed.error().get_if<NestingDepthExceeded>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->depth, DefaultParserExecutor::kMaxDeriveDepth);

    // A chain within the limit ends normally (here at a missing file).
    ExecutionContext fresh{Text("inline")};
    Status short_chain = executor.resolve_derive_import("f120.qiml", arena, fresh);
    ASSERT_FALSE(short_chain.ok());
    EXPECT_TRUE(short_chain.error().is<IoError>());
}

TEST_F(Derive, LaterRegistrationsReplaceEarlierOnesWhicheverFile) {
    write_file("base.qiml", "\n\n@schema S { b: i32 }\n");
    auto derived_last = evaluate("@schema S { a: i32 }\n@derive base.qiml\n");
    ASSERT_TRUE(derived_last.ok());
    EXPECT_EQ(derived_last.value().schemas.at(Text("S")).line, 3u);
    EXPECT_EQ(sorted_keys(derived_last.value().schemas.at(Text("S")).fields), (std::vector<std::string>{"b"}));

    auto document_last = evaluate("@derive base.qiml\n@schema S { a*: i32 }\n");
    ASSERT_TRUE(document_last.ok());
    EXPECT_EQ(document_last.value().schemas.at(Text("S")).line, 2u);
}

TEST_F(Derive, PathsResolveAgainstTheWorkingDirectory) {
    std::filesystem::create_directory("sub");
    write_file("sub/base.qiml", "@derive inner.qiml\n");
    write_file("inner.qiml", "@type t = i32\n");
    ASSERT_TRUE(derive("sub/base.qiml").ok());
    EXPECT_TRUE(has_type("t"));
}

}  // namespace
}  // namespace qiml
