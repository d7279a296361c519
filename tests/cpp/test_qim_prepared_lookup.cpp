// A lookup prepared ahead (hashed once, its first read started) answers
// exactly as get(key), on evaluated, loaded and empty documents.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qim/qim.h"
#include "qim_test_files.h"

using namespace qiml;

namespace {

using PreparedLookup = QimFiles;

void expect_same_answers(const QIM& document, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        const std::optional<std::string_view> direct = document.get(key);
        const std::optional<std::string_view> prepared = document.get(document.prepare(key));
        EXPECT_EQ(prepared, direct) << key;
    }
}

TEST_F(PreparedLookup, AgreesWithGetOnEveryBackend) {
    std::string text = "a = 1\na = 2\nlong.dotted.key_name_here = \"a longer value\"\n";
    std::vector<std::string> keys = {"a", "long.dotted.key_name_here", "absent", "", "A"};
    for (int i = 0; i < 200; ++i) {
        text += "key_" + std::to_string(i) + " = value_" + std::to_string(i) + "\n";
        keys.push_back("key_" + std::to_string(i));
        keys.push_back("key_" + std::to_string(i) + "_absent");
    }
    const std::string source = path("cfg.qiml");
    write(source, text);

    auto parsed = QIM::parse(text);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().get(parsed.value().prepare("a")), std::optional<std::string_view>("2"));
    expect_same_answers(parsed.value(), keys);

    auto loaded = QIM::load(source);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value().get(loaded.value().prepare("a")), std::optional<std::string_view>("1"));
    expect_same_answers(loaded.value(), keys);

    expect_same_answers(QIM(), keys);
}

}  // namespace
