// Whether a source's values may come from other files: a touch of such a
// source compiles it again, whatever its digest says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aot/source_imports.h"

using namespace qiml::aot;

namespace {

struct ImportCase {
    const char* what;
    std::string text;
    bool reads;
};

TEST(ReadsOtherFiles, OnlyImportsAndDerivesReadOtherFiles) {
    const std::vector<ImportCase> cases = {
        {"plain assignments", "a = 1\nb = two\n", false},
        {"an empty text", "", false},
        {"a schema and a type", "@schema S { a: i32 }\n@type T = i32\na = 1\n", false},
        {"an import", "@import base.qiml\na = 1\n", true},
        {"a derive", "@derive base.qiml::S\na = 1\n", true},
        {"an indented import after other statements", "a = 1\n@schema S { a: i32 }\n   @import base.qiml\n", true},
        {"an import in a comment", "# @import base.qiml\na = 1\n", false},
        {"the word in a value", "a = import\nb = \"@derive x\"\n", false},
        // What the front end cannot read is not relied on.
        {"an unterminated string with a directive", "@schema S { a: i32 }\na = \"open\n", true},
    };
    for (const ImportCase& c : cases) EXPECT_EQ(reads_other_files(c.text), c.reads) << c.what;
}

}  // namespace
