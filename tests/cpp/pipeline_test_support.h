#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/render_context.h"
#include "pipeline/mod/pipeline.h"
#include "temp_folder_test_support.h"

namespace qiml::test {

// Runs each test inside a fresh temporary directory (the working directory,
// against which @import and @derive paths resolve) and returns afterwards.
class WorkingDirectoryTest : public TempFolderTest {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        ASSERT_NO_FATAL_FAILURE(TempFolderTest::SetUp());
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        TempFolderTest::TearDown();
    }

    static void write_file(const std::string& name, std::string_view content) {
        std::ofstream out(name, std::ios::binary);
        out << content;
    }

private:
    std::filesystem::path previous_;
};

// Evaluates `text` as QIM.parse does: the render context names it
// "raw_string" first, so nested renderings quote its lines.
inline Result<PipelineOutput, ErrorList> evaluate(std::string_view text) {
    set_error_render_context("raw_string", text);
    return Pipeline().process(text);
}

// A text and the map it evaluates to, as sorted pairs.
struct MapCase {
    const char* name;
    const char* text;
    std::vector<std::pair<std::string, std::string>> expected;
};

// The map's pairs, sorted, for comparing an unordered map as a set.
inline std::vector<std::pair<std::string, std::string>> sorted_pairs(const ValueMap& map) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [key, value] : map) pairs.emplace_back(key.str(), value.str());
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

template <class V>
std::vector<std::string> sorted_keys(const TextMap<V>& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first.str());
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Short messages of a list, in order.
inline std::vector<std::string> short_messages(const ErrorList& errors) {
    std::vector<std::string> messages;
    for (const QimlError& error : errors) messages.push_back(error.short_message());
    return messages;
}

// Evaluates each case's text, which must succeed with exactly the case's map.
inline void expect_evaluated_maps(std::span<const MapCase> cases) {
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = evaluate(c.text);
        ASSERT_TRUE(result.ok()) << result.error().front().render_compiler_style();
        EXPECT_EQ(sorted_pairs(result.value().map), c.expected);
    }
}

}  // namespace qiml::test
