#include <gtest/gtest.h>

#include <string>

#include "aot/qim_compiler.h"
#include "error/render_context.h"
#include "qim/qim.h"
#include "qim_test_files.h"

using namespace qiml;

namespace {

using QimLoad = QimFiles;

// The document in hand when the load runs: errors must not borrow its name or lines.
constexpr const char* kOtherName = "other.qiml";
constexpr const char* kOtherText = "x = 1\ny = 2\nz = 3\n";

TEST_F(QimLoad, ALineErrorRendersAgainstTheLoadedFile) {
    const std::string source = path("cfg.qiml");
    write(source, "a = 1\nb = 2\n  broken line\n");
    set_error_render_context(kOtherName, kOtherText);

    auto loaded = QIM::load(source);
    ASSERT_FALSE(loaded.ok());
    ASSERT_EQ(loaded.error().size(), 1u);
    const std::string report = loaded.error().front().render_compiler_style();
    EXPECT_NE(report.find(" --> " + source + ":3:1\n"), std::string::npos) << report;
    EXPECT_NE(report.find(" 3 |   broken line\n"), std::string::npos) << report;
    EXPECT_EQ(report.find(kOtherName), std::string::npos) << report;
    EXPECT_EQ(report.find("z = 3"), std::string::npos) << report;

    // The load left the thread's document alone.
    const ErrorRenderContext context = get_error_render_context();
    EXPECT_EQ(context.path, kOtherName);
    EXPECT_EQ(context.source, kOtherText);
}

TEST_F(QimLoad, EveryErrorOfOneFileCarriesItsNameAndText) {
    const std::string source = path("cfg.qiml");
    write(source, "bad one\na = 1\nbad two\n");
    auto loaded = QIM::load(source);
    ASSERT_FALSE(loaded.ok());
    ASSERT_EQ(loaded.error().size(), 2u);
    for (const QimlError& error : loaded.error()) {
        ASSERT_NE(error.origin(), nullptr);
        EXPECT_EQ(error.origin()->path, source);
        EXPECT_EQ(error.origin()->source, "bad one\na = 1\nbad two\n");
    }
}

TEST_F(QimLoad, FailuresBeforeTheSourceIsReadNameThePathAsGiven) {
    struct Case {
        const char* what;
        std::string source;
        std::string expected_location;
    };
    const std::string dir_path = path("folder");
    std::filesystem::create_directory(dir_path);
    const std::vector<Case> cases = {
        {"missing source", path("missing.qiml"), " --> " + path("missing.qiml") + ":?:?\n"},
        {"a directory as source", dir_path, " --> " + dir_path + ":?:?\n"},
        {"relative path kept as written", "no/such/../file.qiml", " --> no/such/../file.qiml:?:?\n"},
    };
    set_error_render_context(kOtherName, kOtherText);
    for (const Case& c : cases) {
        auto loaded = QIM::load(c.source);
        ASSERT_FALSE(loaded.ok()) << c.what;
        const QimlError& error = loaded.error().front();
        ASSERT_NE(error.origin(), nullptr) << c.what;
        EXPECT_EQ(error.origin()->path, c.source) << c.what;
        EXPECT_EQ(error.origin()->source, "") << c.what;
        const std::string report = error.render_compiler_style();
        EXPECT_NE(report.find(c.expected_location), std::string::npos) << c.what << "\n" << report;
    }
}

TEST_F(QimLoad, TheCookAttachesTheTextItCompiled) {
    const std::string source = path("cfg.qiml");
    write(source, "a = $missing\n");
    auto cooked = aot::QimCompiler::cook(source);
    ASSERT_FALSE(cooked.ok());
    const QimlError& error = cooked.error().front();
    ASSERT_NE(error.origin(), nullptr);
    EXPECT_EQ(error.origin()->path, source);
    EXPECT_EQ(error.origin()->source, "a = $missing\n");
}

}  // namespace
