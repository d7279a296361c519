#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "error/render_context.h"
#include "error/source_index.h"

namespace qiml {
namespace {

TEST(RenderContext, FreshThreadStartsWithRawStringAndEmptySource) {
    ErrorRenderContext seen;
    std::thread([&] { seen = get_error_render_context(); }).join();
    EXPECT_EQ(seen.path, "<raw_string>");
    EXPECT_EQ(seen.source, "");
}

TEST(RenderContext, GuardRestoresThePairSavedAtThePush) {
    set_error_render_context("outer", "outer text");
    {
        auto guard = push_error_render_context("derived", "derived text");
        EXPECT_EQ(get_error_render_context().path, "derived");
        {
            auto inner = push_error_render_context("nested", "n");
            EXPECT_EQ(get_error_render_context().path, "nested");
        }
        EXPECT_EQ(get_error_render_context().path, "derived");
        set_error_render_context("set inside", "s");  // discarded by the guard's drop
    }
    EXPECT_EQ(get_error_render_context().path, "outer");
    EXPECT_EQ(get_error_render_context().source, "outer text");
}

// Embedder code run inside a call (a signal handler) may call the library,
// which sets its own pair; the call's pair, and the index built for it, come
// back. A short text is copied by a move, so its index must be built again.
TEST(RenderContext, SetAsideBringsBackThePairAndAWorkingIndex) {
    const std::string texts[] = {"a = 1\nb = 2\n", "a = 1\n" + std::string(4000, 'x') + "\nb = 2\n"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        set_error_render_context("outer", text);
        const SourceIndex* built = &current_render_source().index;
        {
            const ErrorRenderContextSetAside aside;
            EXPECT_EQ(get_error_render_context().path, "<raw_string>");
            EXPECT_EQ(get_error_render_context().source, "");
            set_error_render_context("handler's own", "c = 3\n");
            EXPECT_EQ(current_render_source().index.line(1), "c = 3");
        }
        const RenderSource back = current_render_source();
        EXPECT_EQ(back.context.path, "outer");
        EXPECT_EQ(back.context.source, text);
        EXPECT_EQ(back.index.line(3), source_line(text, 3));
        if (text.size() > 100) {
            EXPECT_EQ(&back.index, built);  // kept, not built again
        }
    }
}

// A derived file's pair is pushed and dropped once per @derive: the pair it
// saved comes back by a move, with the index built for it, so a document with
// thousands of derives neither copies its text nor indexes it again each time.
TEST(RenderContext, GuardBringsBackTheSavedPairWithItsIndex) {
    const std::string text = "a = 1\n" + std::string(4000, 'x') + "\nb = 2\n";
    set_error_render_context("outer", text);
    const RenderSource before = current_render_source();
    const SourceIndex* built = &before.index;
    const char* held = before.context.source.data();
    {
        auto guard = push_error_render_context("derived", "c = 3\n");
        EXPECT_EQ(current_render_source().index.line(1), "c = 3");
    }
    // Holds any memory an index freed above, so one built again cannot take
    // the old address and pass for the saved one.
    const auto placeholder = std::make_unique<SourceIndex>("placeholder");
    const RenderSource back = current_render_source();
    EXPECT_EQ(back.context.path, "outer");
    EXPECT_EQ(back.context.source.data(), held);  // moved back, not copied
    EXPECT_EQ(&back.index, built);
    EXPECT_EQ(back.index.line(3), "b = 2");
    EXPECT_EQ(placeholder->line(1), "placeholder");
}

// What a call's reports needed of its text goes at the end of the call; the
// pair stays, and a later rendering indexes it again.
TEST(RenderContext, ReleasedIndexIsBuiltAgainOnDemand) {
    const std::string text = "a = 1\nb = 2\n";
    set_error_render_context("doc", text);
    (void)current_render_source();
    release_error_render_index();
    EXPECT_EQ(get_error_render_context().path, "doc");
    EXPECT_EQ(get_error_render_context().source, text);
    EXPECT_EQ(current_render_source().index.line(2), "b = 2");
}

TEST(RenderContext, ContextIsPerThread) {
    set_error_render_context("main thread", "m");
    std::thread([] { set_error_render_context("other thread", "o"); }).join();
    EXPECT_EQ(get_error_render_context().path, "main thread");
}

TEST(SourceLine, LinesAreOneBasedAndDropCarriageReturnBeforeLineFeed) {
    const std::string source = "one\r\ntwo\n\nfour\n";
    EXPECT_EQ(source_line(source, 0), std::nullopt);
    EXPECT_EQ(source_line(source, 1), "one");
    EXPECT_EQ(source_line(source, 2), "two");
    EXPECT_EQ(source_line(source, 3), "");
    EXPECT_EQ(source_line(source, 4), "four");
    EXPECT_EQ(source_line(source, 5), std::nullopt);  // a final line feed starts no line
    EXPECT_EQ(source_line("a\r", 1), "a\r");           // only a CR before a LF is dropped
    EXPECT_EQ(source_line("", 1), std::nullopt);
}

TEST(TypeAliasLineInfo, FindsTheFirstDeclaringLine) {
    const std::string source = "x = 1\n@type e = i32\n@type e = f64\n@type@type  g= h\n@type k\n  @type w = z\n";
    auto e = type_alias_line_info(source, "e");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->line, 2u);
    EXPECT_EQ(e->text, "@type e = i32");
    EXPECT_EQ(e->column, 5u);  // the "e" of "@type": the name is searched in the whole line
    auto w = type_alias_line_info(source, "w");
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->text, "  @type w = z");  // leading whitespace kept
    EXPECT_EQ(w->column, 9u);
    auto g = type_alias_line_info(source, "g");
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->line, 4u);
    EXPECT_EQ(type_alias_line_info(source, "k"), std::nullopt);  // no "="
    EXPECT_EQ(type_alias_line_info(source, "x"), std::nullopt);  // not a @type line
}

}  // namespace
}  // namespace qiml
