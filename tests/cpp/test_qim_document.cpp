#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "aot/archive_blob.h"
#include "aot/cache_paths.h"
#include "aot/compile_text.h"
#include "qim/qim.h"
#include "qim_test_documents.h"
#include "qim_test_files.h"

using namespace qiml;
using namespace qim_test;

namespace {

TEST(QimDocument, NewIsAnEmptyEvaluatedDocumentWithEmptyRegistries) {
    const QIM document;
    EXPECT_EQ(document.get("a"), std::nullopt);
    EXPECT_EQ(document.get(""), std::nullopt);
    EXPECT_FALSE(document.contains("a"));
    EXPECT_TRUE(document.keys().empty());
    EXPECT_EQ(document.key_count(), 0u);
    EXPECT_TRUE(document.to_map().empty());
    EXPECT_TRUE(iterated(document).empty());
    // Unlike an evaluated text, the empty document has no built-in type entries.
    ASSERT_NE(document.types(), nullptr);
    ASSERT_NE(document.schemas(), nullptr);
    EXPECT_TRUE(document.types()->empty());
    EXPECT_TRUE(document.schemas()->empty());
}

TEST(QimDocument, EvaluatedDocumentAnswersFromItsMapsWithViews) {
    PipelineOutput output;
    output.map.emplace(Text("a"), Text("1"));
    output.map.emplace(Text("server.host.name.long"), Text("a value longer than fifteen bytes"));
    output.schemas.emplace(Text("Server"), SchemaInfo{Text("Server"), {}, 2});
    output.types.emplace(Text("i32"), TypeInfo{Text("i32"), Text("i32"), std::nullopt, Text("0"), {}, 0});
    const QIM document(std::move(output));
    const auto& map = std::get<QimBackend::Dynamic>(document.backend().variant).output.map;

    EXPECT_EQ(document.get("a"), "1");
    EXPECT_EQ(document.get("server.host.name.long"), "a value longer than fifteen bytes");
    EXPECT_EQ(document.get("b"), std::nullopt);
    EXPECT_TRUE(document.contains("a"));
    EXPECT_EQ(document.key_count(), 2u);
    EXPECT_EQ(sorted(owned(document.keys())), (Keys{"a", "server.host.name.long"}));
    EXPECT_EQ(sorted(iterated(document)),
              (Pairs{{"a", "1"}, {"server.host.name.long", "a value longer than fifteen bytes"}}));

    // Lookups and listings hand out the document's own bytes, not copies.
    const auto stored = map.find(std::string_view("server.host.name.long"));
    EXPECT_EQ(document.get("server.host.name.long")->data(), stored->second.data());
    for (std::string_view key : document.keys()) EXPECT_EQ(key.data(), map.find(key)->first.data());

    // to_map owns its texts: they outlive nothing of the document.
    const ValueMap copy = document.to_map();
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_NE(copy.find(std::string_view("a"))->second.data(), map.find(std::string_view("a"))->second.data());

    ASSERT_NE(document.schemas(), nullptr);
    EXPECT_EQ(document.schemas()->size(), 1u);
    EXPECT_EQ(document.schemas()->count(std::string_view("Server")), 1u);
    ASSERT_NE(document.types(), nullptr);
    EXPECT_EQ(document.types()->count(std::string_view("i32")), 1u);
}

using QimMapped = QimFiles;

TEST_F(QimMapped, AKeyStoredTwiceAnswersFirstListsTwiceAndMapsLast) {
    const std::string source = path("cfg.qiml");
    write(source, "a = 1\nb = two\na = 2\n");
    auto loaded = QIM::load(source);
    ASSERT_TRUE(loaded.ok());
    const QIM& document = *loaded;

    EXPECT_EQ(document.get("a"), "1");
    EXPECT_EQ(document.get("b"), "two");
    EXPECT_EQ(iterated(document), (Pairs{{"a", "1"}, {"b", "two"}, {"a", "2"}}));
    EXPECT_EQ(owned(document.keys()), (Keys{"a", "b", "a"}));
    EXPECT_EQ(document.key_count(), 3u);
    const ValueMap map = document.to_map();
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.find(std::string_view("a"))->second, "2");
    // A loaded document has no registries, whatever its source declared.
    EXPECT_EQ(document.types(), nullptr);
    EXPECT_EQ(document.schemas(), nullptr);
}

TEST_F(QimMapped, ViewsPointIntoTheMappingAndSurviveAMoveOfTheDocument) {
    const std::string source = path("cfg.qiml");
    write(source, "key = a value longer than fifteen bytes\n");
    auto loaded = QIM::load(source);
    ASSERT_TRUE(loaded.ok());
    const std::string_view value = *loaded->get("key");
    const std::string_view key = loaded->keys().front();
    // Both views read the same stored bytes: lookups and walks copy nothing.
    EXPECT_EQ(iterated(*loaded).front().second, value);
    EXPECT_EQ(loaded->iter().next()->second.data(), value.data());

    const QIM moved = std::move(*loaded);
    EXPECT_EQ(value, "a value longer than fifteen bytes");
    EXPECT_EQ(key, "key");
    EXPECT_EQ(moved.get("key")->data(), value.data());
}

TEST_F(QimMapped, UnreadablePairsAreSkippedByEveryListing) {
    // A cache written by another program with a value that is not UTF-8.
    const std::string source = path("cfg.qiml");
    write(source, "a = 1\nbad = MARKER\nc = 3\n");
    auto blob = aot::compile_text("a = 1\nbad = MARKER\nc = 3\n");
    ASSERT_TRUE(blob.ok());
    auto bytes = aot::archive_blob(*blob);
    ASSERT_TRUE(bytes.ok());
    std::string file(bytes->begin(), bytes->end());
    const std::size_t marker = file.find("MARKER");
    ASSERT_NE(marker, std::string::npos);
    file[marker] = static_cast<char>(0xFF);
    const std::string cache = aot::cache_path(source);
    write(cache, file);
    set_mtime(source, 1'700'000'000);
    set_mtime(cache, 1'700'000'000);  // the source's time: fresh, mapped as it is

    auto loaded = QIM::load(source);
    ASSERT_TRUE(loaded.ok());
    const QIM& document = *loaded;
    EXPECT_EQ(iterated(document), (Pairs{{"a", "1"}, {"c", "3"}}));
    EXPECT_EQ(owned(document.keys()), (Keys{"a", "c"}));
    EXPECT_EQ(document.key_count(), 2u);
    EXPECT_EQ(document.to_map().size(), 2u);
    EXPECT_EQ(document.get("bad"), std::nullopt);
    EXPECT_EQ(document.get("c"), "3");
    EXPECT_EQ(owned(document.deep_search("")), (Pairs{{"a", "1"}, {"c", "3"}}));
}

}  // namespace
