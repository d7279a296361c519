// A cache is made only for a regular file: a device, a pipe or a folder given
// as the source is refused, and nothing is written beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "aot/qim_compiler.h"
#include "aot/qim_loader.h"
#include "qim_test_files.h"

using namespace qiml;
using namespace qiml::aot;
namespace fs = std::filesystem;

namespace {

class CacheSourceKinds : public QimFiles {
protected:
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string io_details(const ErrorList& errors) {
        EXPECT_EQ(errors.size(), 1u);
        if (errors.empty()) return {};
        const auto* io = errors.front().get_if<IoError>();
        return io != nullptr ? io->details : errors.front().short_message();
    }
};

struct SourceKind {
    const char* what;
    std::function<void(const std::string&)> make;
    // Why it is refused: a folder keeps the system's own reason.
    const char* reason;
};

const char* const kNotRegular = "not a regular file";
const char* const kFolder = "Is a directory (os error 21)";

const std::vector<SourceKind>& non_regular_kinds() {
    static const std::vector<SourceKind> kinds = {
        {"a directory", [](const std::string& p) { ASSERT_TRUE(fs::create_directory(p)); }, kFolder},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, kNotRegular},
        {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/null", p); }, kNotRegular},
        {"a link to a directory", [](const std::string& p) { fs::create_directory_symlink("/tmp", p); }, kFolder},
    };
    return kinds;
}

TEST_F(CacheSourceKinds, ASourceThatIsNotARegularFileIsRefusedAndNothingIsWritten) {
    const std::string source = path("cfg.qiml");
    for (const SourceKind& kind : non_regular_kinds()) {
        const std::string refused = "failed to read source asset '" + source + "': " + kind.reason;
        kind.make(source);
        auto loaded = QimLoader::load_fast(source);
        ASSERT_FALSE(loaded.ok()) << kind.what;
        EXPECT_EQ(io_details(loaded.error()), refused) << kind.what;
        auto cooked = QimCompiler::cook(source);
        ASSERT_FALSE(cooked.ok()) << kind.what;
        EXPECT_EQ(io_details(cooked.error()), refused) << kind.what;
        EXPECT_EQ(entries(), std::vector<std::string>{"cfg.qiml"}) << kind.what;
        fs::remove(source);
    }
}

// A cache made earlier, when the name was a regular file, is not served for
// whatever stands there now, nor rewritten.
TEST_F(CacheSourceKinds, ASourceThatIsNoLongerARegularFileIsRefusedDespiteItsCache) {
    const std::string source = path("cfg.qiml");
    const std::string cache = path("cfg.qim.bin");
    for (const SourceKind& kind : non_regular_kinds()) {
        write(source, "a = 1\n");
        ASSERT_TRUE(QimCompiler::cook(source).ok()) << kind.what;
        const std::string before = read(cache);
        fs::remove(source);
        kind.make(source);
        auto loaded = QimLoader::load_fast(source);
        ASSERT_FALSE(loaded.ok()) << kind.what;
        EXPECT_EQ(io_details(loaded.error()), "failed to read source asset '" + source + "': " + kind.reason)
            << kind.what;
        EXPECT_EQ(read(cache), before) << kind.what;
        EXPECT_EQ(entries(), (std::vector<std::string>{"cfg.qim.bin", "cfg.qiml"})) << kind.what;
        fs::remove(source);
    }
}

// A link to a regular file is that file; its cache lies beside the link.
TEST_F(CacheSourceKinds, ALinkToARegularFileLoads) {
    fs::create_directory(path("real"));
    write(path("real/cfg.qiml"), "a = 1\n");
    fs::create_symlink("real/cfg.qiml", path("link.qiml"));
    auto loaded = QimLoader::load_fast(path("link.qiml"));
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->get("a"), "1");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("link.qim.bin"))));
}

}  // namespace
