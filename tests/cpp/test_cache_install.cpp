#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "aot/qim_compiler.h"
#include "aot/qim_loader.h"

namespace qiml::aot {
namespace {

class CacheInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qiml-install-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string dir_;
};

// Many processes cooking one source at the same moment all succeed, and the
// cache they leave behind is valid and holds the source's values.
TEST_F(CacheInstallTest, ConcurrentCooksAllSucceed) {
    const std::string source = dir_ + "/shared.qiml";
    {
        std::ofstream out(source);
        for (int i = 0; i < 20000; ++i) out << "key" << i << " = value" << i << "\n";
    }
    constexpr int kProcesses = 8;
    int start_pipe[2];
    ASSERT_EQ(pipe(start_pipe), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(start_pipe[1]);
            char go;
            if (read(start_pipe[0], &go, 1) != 0) _exit(3);  // wait for the start signal
            int failures = 0;
            for (int round = 0; round < 5; ++round) {
                if (!QimCompiler::cook(source).ok()) ++failures;
                auto loaded = QimLoader::load_fast(source);
                if (!loaded.ok() || loaded->get("key19999") != "value19999") ++failures;
            }
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(start_pipe[0]);
    close(start_pipe[1]);  // everyone starts now
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    auto loaded = QimLoader::load_fast(source);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->get("key0"), "value0");
    EXPECT_EQ(loaded->get("key12345"), "value12345");
}

// A FIFO where the temporary file goes must not stall the cook waiting for a
// reader; the cook fails instead. Run in a child so that a stall cannot hang
// the suite.
TEST_F(CacheInstallTest, AFifoAtTheTemporaryPathFailsInsteadOfBlocking) {
    const std::string source = dir_ + "/cfg.qiml";
    std::ofstream(source) << "a = 1\n";
    ASSERT_EQ(mkfifo((dir_ + "/cfg.qim.qim.bin.tmp").c_str(), 0600), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(10);
        auto cooked = QimCompiler::cook(source);
        const bool expected = !cooked.ok() && cooked.error().size() == 1 &&
                              cooked.error().front().get_if<IoError>() != nullptr &&
                              cooked.error().front().get_if<IoError>()->details.rfind("failed to create temp file: ", 0) == 0;
        _exit(expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace qiml::aot
