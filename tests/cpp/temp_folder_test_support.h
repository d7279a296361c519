#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qiml::test {

// Gives each test a fresh folder of its own under the system's temporary
// directory, and removes it with all it holds afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qiml-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (dir_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // The path of `name` inside the folder.
    std::string path(std::string_view name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

}  // namespace qiml::test
