#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "aot/archive_blob.h"
#include "aot/cache_freshness.h"
#include "aot/cache_paths.h"
#include "aot/compile_text.h"
#include "aot/qim_compiler.h"
#include "aot/qim_loader.h"
#include "error/render_context.h"
#include "qim_test_files.h"

using namespace qiml;
using namespace qiml::aot;
namespace fs = std::filesystem;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class CacheFiles : public QimFiles {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QimFiles::SetUp());
        source_ = path("cfg.qiml");
        cache_ = path("cfg.qim.bin");
        temp_ = path("cfg.qim.qim.bin.tmp");
    }

    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }
    static struct timespec mtime(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mtim;
    }
    static Pairs pairs(const MappedQim& mapped) {
        Pairs out;
        for (auto [key, value] : mapped.iter_pairs()) out.emplace_back(key, value);
        return out;
    }
    static std::string only_message(const ErrorList& errors) {
        EXPECT_EQ(errors.size(), 1u);
        if (errors.empty()) return {};
        if (const auto* io = errors.front().get_if<IoError>()) return "io: " + io->details;
        if (const auto* d = errors.front().get_if<DirectiveError>()) return d->directive + ": " + d->message;
        return errors.front().short_message();
    }
    // Loads `source_` and expects it to succeed.
    MappedQim load() {
        auto mapped = QimLoader::load_fast(source_);
        if (!mapped.ok()) {
            ADD_FAILURE() << "load failed: " << mapped.error().front().short_message();
            std::abort();
        }
        return std::move(*mapped);
    }

    std::string source_, cache_, temp_;
};

TEST_F(CacheFiles, FirstLoadCooksBesideTheSourceAndLeavesNoTemporaryFile) {
    write(source_, "a = 1\nb = 'two' # c\n");
    MappedQim mapped = load();
    EXPECT_TRUE(fs::exists(cache_));
    EXPECT_FALSE(fs::exists(temp_));
    EXPECT_EQ(mapped.archived().version, 1u);
    EXPECT_EQ(mapped.get("a"), "1");
    EXPECT_EQ(mapped.get("b"), "two");
    EXPECT_EQ(mapped.get("c"), std::nullopt);
    EXPECT_EQ(pairs(mapped), (Pairs{{"a", "1"}, {"b", "two"}}));
    // The file is the archive of the source, nothing more.
    const ArchiveBytes expected = *archive_blob(*compile_text("a = 1\nb = 'two' # c\n"));
    EXPECT_EQ(read(cache_), std::string(expected.begin(), expected.end()));

    // A second load maps the same file without writing it.
    forget_source_record(cache_);
    set_mtime(cache_, 2'000'000'000, 5);
    set_mtime(source_, 2'000'000'000, 5);
    const auto before = mtime(cache_);
    MappedQim again = load();
    EXPECT_EQ(mtime(cache_).tv_sec, before.tv_sec);
    EXPECT_EQ(mtime(cache_).tv_nsec, before.tv_nsec);
    EXPECT_EQ(again.get("a"), "1");
}

// A cache that records no source is fresh while its time equals the source's.
TEST_F(CacheFiles, FreshnessComparesModificationTimesToTheNanosecond) {
    struct Case {
        long cache_ns, source_ns;
        bool rebuilt;
    };
    const std::vector<Case> cases = {
        {500, 500, false},  // equal times are fresh
        {501, 500, true},   // one nanosecond later is not the source's time either
        {499, 500, true},   // one nanosecond earlier is stale
    };
    int round = 0;
    for (const Case& c : cases) {
        ++round;
        write(source_, "v = old\n");
        ASSERT_TRUE(QimCompiler::cook(source_).ok());
        forget_source_record(cache_);
        // The source changes but its time says whether the cache still holds.
        write(source_, "v = new" + std::to_string(round) + "\n");
        set_mtime(source_, 1'700'000'000, c.source_ns);
        set_mtime(cache_, 1'700'000'000, c.cache_ns);
        auto stale = cache_needs_rebuild(source_, cache_);
        ASSERT_TRUE(stale.ok());
        EXPECT_EQ(*stale, c.rebuilt) << c.cache_ns << " vs " << c.source_ns;
        MappedQim mapped = load();
        EXPECT_EQ(mapped.get("v"), c.rebuilt ? "new" + std::to_string(round) : std::string("old"));
    }
}

TEST_F(CacheFiles, RebuildCheckDoesNotNeedTheSourceWhenTheCacheIsMissing) {
    auto stale = cache_needs_rebuild((dir_ / "nowhere.qiml").string(), (dir_ / "nowhere.qim.bin").string());
    ASSERT_TRUE(stale.ok());
    EXPECT_TRUE(*stale);
}

TEST_F(CacheFiles, ACacheOfAnotherVersionIsDeletedAndRebuilt) {
    write(source_, "a = 1\n");
    ASSERT_TRUE(QimCompiler::cook(source_).ok());
    std::string bytes = read(cache_);
    bytes[bytes.size() - 44] = 2;  // version field of the root record
    write(cache_, bytes);
    forget_source_record(cache_);
    write(source_, "a = rebuilt\n");
    set_mtime(source_, 1'700'000'000, 0);
    set_mtime(cache_, 1'700'000'000, 0);  // fresh by time

    MappedQim mapped = load();
    EXPECT_EQ(mapped.archived().version, 1u);
    EXPECT_EQ(mapped.get("a"), "rebuilt");
    EXPECT_EQ(read(cache_)[read(cache_).size() - 44], 1);
}

TEST_F(CacheFiles, AnInvalidCacheIsReportedOnEveryLoadUntilTheSourceIsNewer) {
    write(source_, "a = 1\n");
    ASSERT_TRUE(QimCompiler::cook(source_).ok());
    const std::string good = read(cache_);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"truncated to 10 bytes", good.substr(0, 10)},
        {"one byte appended", good + "x"},
        {"three bytes appended", good + "xyz"},
    };
    for (const auto& [what, content] : cases) {
        write(cache_, content);
        forget_source_record(cache_);  // written by another program
        set_mtime(source_, 1'700'000'000, 0);
        set_mtime(cache_, 1'700'000'000, 0);
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto mapped = QimLoader::load_fast(source_);
            ASSERT_FALSE(mapped.ok()) << what;
            const std::string message = only_message(mapped.error());
            EXPECT_EQ(message.rfind("load_fast: invalid cooked archive '" + cache_ + "': ", 0), 0u)
                << what << ": " << message;
            EXPECT_TRUE(fs::exists(cache_)) << what;
        }
        // A source modified after the cache makes the next load rebuild it.
        set_mtime(source_, 1'700'000'001, 0);
        EXPECT_EQ(load().get("a"), "1") << what;
    }
}

TEST_F(CacheFiles, MissingSourceIsReportedWithOrWithoutACache) {
    auto without = QimLoader::load_fast(source_);
    ASSERT_FALSE(without.ok());
    EXPECT_EQ(only_message(without.error()),
              "io: failed to read source asset '" + source_ + "': No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(cache_));

    write(source_, "a = 1\n");
    ASSERT_TRUE(QimCompiler::cook(source_).ok());
    fs::remove(source_);
    auto with = QimLoader::load_fast(source_);
    ASSERT_FALSE(with.ok());
    EXPECT_EQ(only_message(with.error()),
              "io: failed to stat source '" + source_ + "': No such file or directory (os error 2)");
}

TEST_F(CacheFiles, ACompilationErrorLeavesNoCacheAndIsMetAgainNextLoad) {
    write(source_, "a = 1\nbroken\n");
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto mapped = QimLoader::load_fast(source_);
        ASSERT_FALSE(mapped.ok());
        ASSERT_EQ(mapped.error().size(), 1u);
        const auto* parse = mapped.error().front().get_if<ParseError>();
        ASSERT_NE(parse, nullptr);
        EXPECT_EQ(parse->line, 2u);
        EXPECT_EQ(parse->content, "broken");
        EXPECT_FALSE(fs::exists(cache_));
        EXPECT_FALSE(fs::exists(temp_));
    }
    write(source_, "a = 1\nfixed = yes\n");
    EXPECT_EQ(load().get("fixed"), "yes");
}

TEST_F(CacheFiles, AFailedCookKeepsThePreviousCache) {
    write(source_, "a = 1\n");
    ASSERT_TRUE(QimCompiler::cook(source_).ok());
    const std::string before = read(cache_);
    write(source_, "a = $nowhere\n");
    auto cooked = QimCompiler::cook(source_);
    ASSERT_FALSE(cooked.ok());
    EXPECT_TRUE(cooked.error().front().is<NotFound>());
    EXPECT_EQ(read(cache_), before);
}

TEST_F(CacheFiles, RepeatedKeysGetTheFirstAndIterateBoth) {
    write(source_, "a = 1\na = 2\n");
    MappedQim mapped = load();
    EXPECT_EQ(mapped.get("a"), "1");
    EXPECT_EQ(pairs(mapped), (Pairs{{"a", "1"}, {"a", "2"}}));
}

TEST_F(CacheFiles, AnEarlierMappingKeepsReadingTheFileItValidated) {
    write(source_, "a = first\n");
    MappedQim earlier = load();
    const std::string_view held = *earlier.get("a");

    write(source_, "a = second\nb = more\n");
    set_mtime(source_, 2'100'000'000, 0);  // later than the cache: the next load cooks
    MappedQim later = load();
    EXPECT_EQ(later.get("a"), "second");

    // The first document still reads its own, now unlinked, file.
    EXPECT_EQ(earlier.get("a"), "first");
    EXPECT_EQ(held, "first");
    EXPECT_EQ(earlier.get("b"), std::nullopt);
    EXPECT_EQ(pairs(earlier), (Pairs{{"a", "first"}}));

    // A moved document keeps the mapping; the moved-from one reads as empty.
    MappedQim moved = std::move(earlier);
    EXPECT_EQ(moved.get("a"), "first");
    EXPECT_EQ(earlier.get("a"), std::nullopt);  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(pairs(earlier).empty());        // NOLINT(bugprone-use-after-move)
}

TEST_F(CacheFiles, CookReusesAStaleTemporaryFileAndReturnsTheCachePath) {
    write(temp_, std::string(5000, 'j'));
    write(source_, "k = v\n");
    auto cooked = QimCompiler::cook(source_);
    ASSERT_TRUE(cooked.ok());
    EXPECT_EQ(*cooked, cache_);
    EXPECT_FALSE(fs::exists(temp_));
    EXPECT_EQ(load().get("k"), "v");
}

// A cook that cannot create its temporary file still reports the faults of
// the source first: they are what the user has to mend.
TEST_F(CacheFiles, TheSourcesFaultsComeBeforeTheTemporaryFilesFailure) {
    fs::create_directory(temp_);
    write(source_, "a = 1\nbroken\n");
    auto broken = QimLoader::load_fast(source_);
    ASSERT_FALSE(broken.ok());
    ASSERT_NE(broken.error().front().get_if<ParseError>(), nullptr);
    write(source_, "a = \xff\n");
    auto not_text = QimLoader::load_fast(source_);
    ASSERT_FALSE(not_text.ok());
    EXPECT_EQ(only_message(not_text.error()),
              "io: failed to read source asset '" + source_ + "': stream did not contain valid UTF-8");
    write(source_, "a = 1\n");
    auto sound = QimLoader::load_fast(source_);
    ASSERT_FALSE(sound.ok());
    EXPECT_EQ(only_message(sound.error()), "io: failed to create temp file: Is a directory (os error 21)");
}

TEST_F(CacheFiles, FileFailuresCarryTheSystemErrorText) {
    write(source_, "a = 1\n");
    {
        // The temporary path is taken by a directory.
        fs::create_directory(temp_);
        auto cooked = QimCompiler::cook(source_);
        ASSERT_FALSE(cooked.ok());
        EXPECT_EQ(only_message(cooked.error()), "io: failed to create temp file: Is a directory (os error 21)");
        fs::remove(temp_);
    }
    {
        // The cache path is a non-empty directory: the rename fails, and the
        // cook removes its own temporary file.
        fs::create_directories(fs::path(cache_) / "inside");
        auto cooked = QimCompiler::cook(source_);
        ASSERT_FALSE(cooked.ok());
        EXPECT_EQ(only_message(cooked.error()), "io: failed to rename cooked cache: Is a directory (os error 21)");
        EXPECT_FALSE(fs::exists(temp_));

        // Loading through it, even with the source's time: a directory is no
        // cache, never opened, and the cook that would replace it fails.
        set_mtime(source_, 1'700'000'000, 0);
        set_mtime(cache_, 1'700'000'000, 0);
        auto mapped = QimLoader::load_fast(source_);
        ASSERT_FALSE(mapped.ok());
        EXPECT_EQ(only_message(mapped.error()), "io: failed to rename cooked cache: Is a directory (os error 21)");
        fs::remove_all(cache_);
    }
    {
        // A path component that is a file: the cache cannot even be examined.
        const std::string inside_file = (dir_ / "cfg.qiml" / "x.qiml").string();
        auto mapped = QimLoader::load_fast(inside_file);
        ASSERT_FALSE(mapped.ok());
        EXPECT_EQ(only_message(mapped.error()), "io: failed to stat cache '" + (dir_ / "cfg.qiml" / "x.qim.bin").string() +
                                                    "': Not a directory (os error 20)");
    }
    {
        // A NUL byte cannot reach the system; the path is reported as given.
        const std::string with_nul = (dir_ / "a").string() + std::string(1, '\0') + "b";
        auto mapped = QimLoader::load_fast(with_nul);
        ASSERT_FALSE(mapped.ok());
        EXPECT_EQ(only_message(mapped.error()),
                  "io: failed to stat cache '" + with_nul + ".qim.bin': file name contained an unexpected NUL byte");
    }
    {
        // Not UTF-8: the source cannot be read as text.
        write(source_, "a = \xFF\n");
        fs::remove(cache_);
        auto mapped = QimLoader::load_fast(source_);
        ASSERT_FALSE(mapped.ok());
        EXPECT_EQ(only_message(mapped.error()),
                  "io: failed to read source asset '" + source_ + "': stream did not contain valid UTF-8");
    }
}

TEST_F(CacheFiles, PathTextAndFilesystemPathLoadAlike) {
    write(source_, "a = 1\n");
    auto by_text = QimLoader::load_fast(std::string_view(source_));
    auto by_path = QimLoader::load_fast(fs::path(source_));
    ASSERT_TRUE(by_text.ok());
    ASSERT_TRUE(by_path.ok());
    EXPECT_EQ(by_text->get("a"), by_path->get("a"));
}

TEST_F(CacheFiles, LoadingNeitherSetsNorNeedsTheRenderContext) {
    set_error_render_context("mine.qiml", "x = 1");
    write(source_, "a = 1\nbad\n");
    EXPECT_FALSE(QimLoader::load_fast(source_).ok());
    write(source_, "a = 1\n");
    EXPECT_TRUE(QimLoader::load_fast(source_).ok());
    const ErrorRenderContext context = get_error_render_context();
    EXPECT_EQ(context.path, "mine.qiml");
    EXPECT_EQ(context.source, "x = 1");
}

}  // namespace
