#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qim/qim.h"
#include "qim_test_documents.h"
#include "qim_test_files.h"

using namespace qiml;
using namespace qim_test;

namespace {

// The same pairs evaluated and loaded (the loaded file adds a repeated key).
constexpr const char* kText =
    "host = localhost\n"
    "port = 8080\n"
    "backup.port = 8080\n"
    "8080 = port-name\n"
    "spaced = \" 8080\"\n"
    "server.name = web\n";

QIM evaluated() {
    return dynamic_document({{"host", "localhost"},
                             {"port", "8080"},
                             {"backup.port", "8080"},
                             {"8080", "port-name"},
                             {"spaced", " 8080"},
                             {"server.name", "web"}});
}

struct SearchCase {
    const char* what;
    std::function<Pairs(const QIM&)> search;
    Pairs expected;  // compared as sets: an evaluated map has no order
};

Pairs keys_as_pairs(const std::vector<std::string_view>& keys) {
    Pairs out;
    for (std::string_view key : keys) out.emplace_back(key, "");
    return out;
}

const std::vector<SearchCase>& search_cases() {
    static const std::vector<SearchCase> cases = {
        {"find: a key that is also a value finds only its own pair",
         [](const QIM& d) { return owned(d.find("8080")); }, {{"8080", "port-name"}}},
        {"find: a value gives every pair holding it exactly",
         [](const QIM& d) { return owned(d.find("web")); }, {{"server.name", "web"}}},
        {"find: neither key nor value", [](const QIM& d) { return owned(d.find("nowhere")); }, {}},
        {"find: values compare byte for byte, untrimmed",
         [](const QIM& d) { return owned(d.find(" 8080")); }, {{"spaced", " 8080"}}},
        {"deep_search: substring of keys", [](const QIM& d) { return owned(d.deep_search("port")); },
         {{"port", "8080"}, {"backup.port", "8080"}}},
        {"deep_search: values are not searched", [](const QIM& d) { return owned(d.deep_search("web")); },
         {}},
        {"deep_search: the empty pattern gives every pair",
         [](const QIM& d) { return owned(d.deep_search("")); },
         {{"host", "localhost"},
          {"port", "8080"},
          {"backup.port", "8080"},
          {"8080", "port-name"},
          {"spaced", " 8080"},
          {"server.name", "web"}}},
        {"reverse_search: a shared value gives all its keys",
         [](const QIM& d) { return keys_as_pairs(d.reverse_search("8080")); },
         {{"port", ""}, {"backup.port", ""}}},
        {"reverse_search: nothing holds it", [](const QIM& d) { return keys_as_pairs(d.reverse_search("80")); },
         {}},
    };
    return cases;
}

TEST(QimSearch, EvaluatedDocument) {
    const QIM document = evaluated();
    for (const SearchCase& c : search_cases()) {
        EXPECT_EQ(sorted(c.search(document)), sorted(c.expected)) << c.what;
    }
}

using QimSearchLoaded = QimFiles;

TEST_F(QimSearchLoaded, LoadedDocumentGivesTheSameAnswersInFileOrder) {
    const std::string source = path("cfg.qiml");
    write(source, kText);
    auto loaded = QIM::load(source);
    ASSERT_TRUE(loaded.ok());
    for (const SearchCase& c : search_cases()) {
        // A loaded document walks its pairs in stored order, so the results
        // come in file order; the table lists them in that order.
        EXPECT_EQ(c.search(*loaded), c.expected) << c.what;
    }
}

TEST(QimSearch, AnExactFindHitHoldsTheCallersQueryAsItsKey) {
    const QIM document = evaluated();
    const std::string query = "host";
    const auto found = document.find(query);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().first.data(), query.data());
    EXPECT_EQ(found.front().second.data(), document.get("host")->data());
}

TEST_F(QimSearchLoaded, AKeyStoredTwiceIsFoundTwice) {
    const std::string source = path("cfg.qiml");
    write(source, "a = same\nb = other\na = same\nab = x\n");
    auto loaded = QIM::load(source);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(owned(loaded->deep_search("")), (Pairs{{"a", "same"}, {"b", "other"}, {"a", "same"}, {"ab", "x"}}));
    EXPECT_EQ(owned(loaded->deep_search("a")), (Pairs{{"a", "same"}, {"a", "same"}, {"ab", "x"}}));
    EXPECT_EQ(owned(loaded->reverse_search("same")), (Keys{"a", "a"}));
    // A key hit returns the first stored value once; the walk is not consulted.
    EXPECT_EQ(owned(loaded->find("a")), (Pairs{{"a", "same"}}));
}

TEST(QimSearch, TheEmptyDocumentFindsNothing) {
    const QIM document;
    EXPECT_TRUE(document.find("").empty());
    EXPECT_TRUE(document.deep_search("").empty());
    EXPECT_TRUE(document.reverse_search("").empty());
}

}  // namespace
