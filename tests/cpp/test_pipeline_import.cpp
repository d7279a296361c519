// @import: a nested evaluation of the file whose values join the document's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error/render_context.h"
#include "pipeline/executer/default_executer.h"
#include "pipeline_test_support.h"

namespace qiml {
namespace {

using test::evaluate;
using test::sorted_keys;
using test::sorted_pairs;
using Pairs = std::vector<std::pair<std::string, std::string>>;

class Import : public test::WorkingDirectoryTest {};

TEST_F(Import, MergeOrderOfDocumentImportsAndDeriveDefaults) {
    write_file("one.qiml", "a = 2\nb = 3\nc = one\n");
    write_file("two.qiml", "c = two\nd = 4\nport = 9\n");
    write_file("base.qiml", "@schema Cfg { port*: i32, name*: string }\n");
    const test::MapCase cases[] = {
        {"the document wins, before or after the import line", "a = 1\n@import one.qiml\nb = 5",
         {{"a", "1"}, {"b", "5"}, {"c", "one"}}},
        {"the first import wins", "@import one.qiml\n@import two.qiml",
         {{"a", "2"}, {"b", "3"}, {"c", "one"}, {"d", "4"}, {"port", "9"}}},
        {"an import before a derive wins over its default", "@import two.qiml\n@derive base.qiml::Cfg",
         {{"c", "two"}, {"d", "4"}, {"name", "\"\""}, {"port", "9"}}},
        {"a derive default before an import wins over it", "@derive base.qiml::Cfg\n@import two.qiml",
         {{"c", "two"}, {"d", "4"}, {"name", "\"\""}, {"port", "0"}}},
    };
    test::expect_evaluated_maps(cases);
}

TEST_F(Import, BringsValuesOnlyAndRunsTheFilesOwnDirectives) {
    write_file("lib.qiml",
               "@type Port = i32\n"
               "@schema Lib { x*: i32 }\n"
               "@derive base.qiml::B\n"
               "@import deeper.qiml\n"
               "v = 1\n");
    write_file("base.qiml", "@schema B { filled*: bool }\n");
    write_file("deeper.qiml", "deep = yes\n");
    auto result = evaluate("@import lib.qiml\n");
    ASSERT_TRUE(result.ok()) << result.error().front().render_compiler_style();
    EXPECT_EQ(sorted_pairs(result.value().map), (Pairs{{"deep", "yes"}, {"filled", "false"}, {"v", "1"}}));
    EXPECT_TRUE(result.value().schemas.empty());
    EXPECT_EQ(sorted_keys(result.value().types), (std::vector<std::string>{"bool", "color", "f64", "i32", "string"}));
}

TEST_F(Import, ImportedValuesEscapeTheDocumentsChecks) {
    // Valid for nothing the document declares, yet imported as it is.
    write_file("lib.qiml", "port = abc\n");
    auto result = evaluate("@schema S { port*: i32 }\n@import lib.qiml\n");
    ASSERT_TRUE(result.ok()) << result.error().front().render_compiler_style();
    EXPECT_EQ(result.value().map.at(Text("port")).view(), "abc");
}

TEST_F(Import, ARequiredFieldOnlyAnImportProvidesIsMissing) {
    // The checks run before any import does.
    write_file("lib.qiml", "port = 80\n");
    auto result = evaluate("@schema Server { host: string, port: i32 }\nhost = a\n@import lib.qiml\n");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(test::short_messages(result.error()),
              std::vector<std::string>{"Schema 'Server' field 'port' (i32): Missing required field 'port'"});
}

TEST_F(Import, OverrideReplacesAndMergeKeeps) {
    write_file("lib.qiml", "a = 2\nb = 3\n");
    DefaultExecuter executer;
    struct Case {
        const char* strategy;
        Pairs expected;
    };
    const Case cases[] = {
        {"override", {{"a", "2"}, {"b", "3"}}},
        {"merge", {{"a", "1"}, {"b", "3"}}},
        {"anything", {{"a", "1"}, {"b", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strategy);
        ValueMap map;
        map.emplace("a", "1");
        ASSERT_TRUE(executer.import_file("lib.qiml", c.strategy, map).ok());
        EXPECT_EQ(sorted_pairs(map), c.expected);
    }
}

TEST_F(Import, FailuresOfTheImportedFileComeAloneUnderThatFile) {
    write_file("syntax.qiml", "a = 1\nb c\nd e\n");
    write_file("lexical.qiml", "a = 1\nb = ~\n");
    write_file("directive.qiml", "a = 1\n@foo\n");
    struct Case {
        const char* file;
        const char* short_message;
        const char* located;  // a piece of the rendering
    };
    const Case cases[] = {
        {"syntax.qiml", "Parse error at line 2: Expected '=', got 'c' (Assignment operator '=' expected after key)",
         " --> syntax.qiml:2:1\n |\n 2 | b c\n"},
        {"lexical.qiml", "Lexical error at 2:5: invalid character '~'", " --> lexical.qiml:2:5\n 2 | b = ~\n"},
        // The parse task's failure was rendered under the imported file too.
        {"directive.qiml", nullptr,
         " --> directive.qiml:2:1\n |\n 2 | @foo\n | ^ Parse error: error[E002]: parse error\n"
         " --> directive.qiml:2:1\n |\n 2 | @foo\n | ^ Unknown directive: @foo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto result = evaluate(std::string("x = 1\n@import ") + c.file + "\n");
        ASSERT_FALSE(result.ok());
        ASSERT_EQ(result.error().size(), 1u);
        const QimlError& error = result.error()[0];
        if (c.short_message) {
            EXPECT_EQ(error.short_message(), c.short_message);
        }
        ASSERT_NE(error.origin(), nullptr);
        EXPECT_EQ(error.origin()->path, c.file);
        EXPECT_NE(error.render_compiler_style().find(c.located), std::string::npos)
            << error.render_compiler_style();
    }
}

TEST_F(Import, ReadFailuresAreExecutionErrorsWithoutOrigin) {
    write_file("latin1.qiml", std::string("a = \xe9\n"));
    struct Case {
        const char* text;
        const char* details;
    };
    const Case cases[] = {
        {"@import latin1.qiml", "stream did not contain valid UTF-8"},
        {"@import", "No such file or directory (os error 2)"},  // the empty path is not checked first
        {"@import /dev/zero", "File too large (os error 27)"},   // a device that never ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = evaluate(c.text);
        ASSERT_FALSE(result.ok());
        ASSERT_EQ(result.error().size(), 1u);
        const auto* error = result.error()[0].get_if<IoError>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->details, c.details);
        EXPECT_EQ(result.error()[0].origin(), nullptr);
        EXPECT_EQ(result.error()[0].diagnostics()->what, "I/O operation failed");
    }
}

TEST_F(Import, CyclesEndWithTheChainOfPaths) {
    write_file("self.qiml", "x = 1\n@import self.qiml\n");
    write_file("a.qiml", "@import b.qiml\n");
    write_file("b.qiml", "k = 1\n@import a.qiml\n");
    write_file("top.qiml", "@import a.qiml\n");
    struct Case {
        const char* file;
        const char* chain;
        const char* origin;
    };
    const Case cases[] = {
        {"self.qiml", "self.qiml -> self.qiml", "self.qiml"},
        {"a.qiml", "a.qiml -> b.qiml -> a.qiml", "b.qiml"},
        {"top.qiml", "top.qiml -> a.qiml -> b.qiml -> a.qiml", "b.qiml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto result = evaluate(std::string("@import ") + c.file + "\n");
        ASSERT_FALSE(result.ok());
        ASSERT_EQ(result.error().size(), 1u);
        const auto* error = result.error()[0].get_if<CircularDependency>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->path, c.chain);
        ASSERT_NE(result.error()[0].origin(), nullptr);
        EXPECT_EQ(result.error()[0].origin()->path, c.origin);
    }
}

TEST_F(Import, TheSameFileTwiceIsNoCycle) {
    write_file("common.qiml", "c = 1\n");
    write_file("left.qiml", "@import common.qiml\nl = 1\n");
    auto result = evaluate("@import left.qiml\n@import common.qiml\n@import common.qiml\n");
    ASSERT_TRUE(result.ok()) << result.error().front().render_compiler_style();
    EXPECT_EQ(sorted_pairs(result.value().map), (Pairs{{"c", "1"}, {"l", "1"}}));
}

TEST_F(Import, DeepChainsStopAtTheLimit) {
    const std::size_t files = DefaultExecuter::kMaxImportDepth + 2;
    for (std::size_t i = 0; i < files; ++i) {
        write_file("f" + std::to_string(i) + ".qiml",
                   "v" + std::to_string(i) + " = 1\n@import f" + std::to_string(i + 1) + ".qiml\n");
    }
    write_file("f" + std::to_string(files) + ".qiml", "end = 1\n");
    auto result = evaluate("@import f0.qiml\n");
    ASSERT_FALSE(result.ok());
    ASSERT_EQ(result.error().size(), 1u);
    const auto* error = result.error()[0].get_if<NestingDepthExceeded>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->depth, DefaultExecuter::kMaxImportDepth);

    // Within the limit the chain evaluates whole.
    auto shorter = evaluate("@import f10.qiml\n");
    ASSERT_TRUE(shorter.ok()) << shorter.error().front().render_compiler_style();
    EXPECT_EQ(shorter.value().map.size(), files - 10 + 1);
}

TEST_F(Import, RenderContextIsTheDocumentsAfterwards) {
    write_file("good.qiml", "a = 1\n");
    write_file("bad.qiml", "@foo\n");
    for (const char* text : {"@import good.qiml", "@import bad.qiml"}) {
        SCOPED_TRACE(text);
        (void)evaluate(text);
        const ErrorRenderContext after = get_error_render_context();
        EXPECT_EQ(after.path, "raw_string");
        EXPECT_EQ(after.source, text);
    }
}

}  // namespace
}  // namespace qiml

namespace qiml {
namespace {

class ImportOnce : public test::WorkingDirectoryTest {};

// Each file is evaluated once per evaluation, however often it is imported
// anywhere in the tree of nested imports: files that each import the next one
// twice would otherwise be evaluated 2^depth times.
TEST_F(ImportOnce, RepeatedImportsReuseTheFirstEvaluation) {
    // Within the chain bound; each file imports the next four times: 4^15
    // evaluations without the reuse.
    constexpr int kDepth = 15;
    for (int i = 0; i < kDepth; ++i) {
        const std::string import_next = "@import f" + std::to_string(i + 1) + ".qiml\n";
        write_file("f" + std::to_string(i) + ".qiml", import_next + import_next + import_next + import_next + "v" +
                                                           std::to_string(i) + " = " + std::to_string(i) + "\n");
    }
    write_file("f" + std::to_string(kDepth) + ".qiml", "last = yes\n");
    auto result = evaluate("@import f0.qiml\n@import f0.qiml\nv0 = mine\n");
    ASSERT_TRUE(result.ok()) << result.error().front().render_compiler_style();
    EXPECT_EQ(result.value().map.size(), kDepth + 1u);
    EXPECT_EQ(result.value().map.at(std::string_view("v0")).view(), "mine");  // the document still wins
    EXPECT_EQ(result.value().map.at(std::string_view("v14")).view(), "14");
    EXPECT_EQ(result.value().map.at(std::string_view("last")).view(), "yes");
}

TEST_F(ImportOnce, ASharedFileGivesItsValuesToEveryImporter) {
    write_file("shared.qiml", "s = 1\n");
    write_file("left.qiml", "@import shared.qiml\nl = 1\n");
    write_file("right.qiml", "@import shared.qiml\nr = 1\ns = mine\n");
    auto result = evaluate("@import left.qiml\n@import right.qiml\n");
    ASSERT_TRUE(result.ok()) << result.error().front().render_compiler_style();
    EXPECT_EQ(sorted_pairs(result.value().map), (Pairs{{"l", "1"}, {"r", "1"}, {"s", "1"}}));
    // Each importer merges the file's values by its own rule: right.qiml keeps
    // its own "s", which reaches the document after left.qiml's "s".
    auto right_first = evaluate("@import right.qiml\n@import left.qiml\n");
    ASSERT_TRUE(right_first.ok());
    EXPECT_EQ(right_first.value().map.at(std::string_view("s")).view(), "mine");
}

}  // namespace
}  // namespace qiml
