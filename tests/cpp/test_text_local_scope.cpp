// Texts made while a TextLocalScope is open count their copies without
// atomics until the outermost scope closes; then the surviving ones become
// ordinary shared texts and the dropped ones are freed (the sanitizer build
// reports a leak or a double free if either goes wrong).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pipeline/mod/pipeline.h"
#include "support/text_local_scope.h"

namespace qiml {
namespace {

const std::string kLong = "a text well past the inline capacity of a Text";

// Copies and drops `text` on several threads at once, as shared texts allow.
void copy_on_threads(const Text& text) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&text] {
            for (int i = 0; i < 2000; ++i) {
                Text copy = text;
                Text second = copy;
                EXPECT_EQ(second.view(), kLong);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
}

TEST(TextLocalScope, SurvivorsBecomeSharedWhenTheScopeCloses) {
    Text survivor;
    {
        TextLocalScope scope;
        Text made(kLong);
        std::vector<Text> copies(10, made);
        survivor = copies[3];
        // Dropped inside the scope, freed only when it closes.
        Text dropped(kLong + " and more");
        Text dropped_copy = dropped;
    }
    EXPECT_EQ(survivor.view(), kLong);
    copy_on_threads(survivor);
    EXPECT_EQ(survivor.view(), kLong);
}

TEST(TextLocalScope, NestedScopesPublishOnlyAtTheOutermost) {
    Text kept;
    {
        TextLocalScope outer;
        {
            TextLocalScope inner;
            kept = Text(kLong);
        }
        Text copy = kept;  // still local after the inner scope closed
        Text other(kLong);
        other = copy;
    }
    copy_on_threads(kept);
}

TEST(TextLocalScope, TextsMadeBeforeTheScopeStayShared) {
    const Text before(kLong);
    {
        TextLocalScope scope;
        std::vector<Text> copies(100, before);
        copies.clear();
    }
    EXPECT_EQ(before.view(), kLong);
    copy_on_threads(before);
}

TEST(TextLocalScope, AScopeOnOneThreadLeavesOtherThreadsShared) {
    TextLocalScope scope;
    Text from_other_thread;
    std::thread([&] { from_other_thread = Text(kLong); }).join();
    Text local(kLong);
    {
        Text copy = from_other_thread;
    }
    EXPECT_EQ(from_other_thread.view(), local.view());
}

// An evaluation runs in a scope: its result is shared once it returns.
TEST(TextLocalScope, EvaluatedValuesMayBeCopiedOnOtherThreads) {
    auto output = Pipeline().process("key = \"" + kLong + "\"\nsection.long_key_name_number_one = " + "\"" + kLong +
                                     "\"\nother = { field = \"" + kLong + "\" }\n");
    ASSERT_TRUE(output.ok());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&output] {
            for (int i = 0; i < 500; ++i) {
                ValueMap copy = output.value().map;
                EXPECT_EQ(copy.at("section.long_key_name_number_one").view(), "\"" + kLong + "\"");
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace qiml
