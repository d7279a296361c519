#include "pipeline/utils/alias_chain.h"

#include <gtest/gtest.h>

#include <string>

#include "registry_test_support.h"

namespace qiml::pipeline::utils {
namespace {

using qiml::testing::Registry;

// "<stop>:<name>", or "Cycle:<path>".
std::string describe(const AliasChainEnd& end) {
    switch (end.stop) {
        case AliasChainStop::Known:
            return "Known:" + std::string(end.name);
        case AliasChainStop::Unregistered:
            return "Unregistered:" + std::string(end.name);
        case AliasChainStop::SchemaMarker:
            return "SchemaMarker:" + std::string(end.name);
        case AliasChainStop::SelfAlias:
            return "SelfAlias:" + std::string(end.name);
        case AliasChainStop::Cycle:
            return "Cycle:" + end.cycle_path;
    }
    return "?";
}

constexpr AliasChainRules kAliasesOnly{};
constexpr AliasChainRules kSchemas{.schemas_end_chain = true};
constexpr AliasChainRules kEverythingKnown{
    .through_list_types = true, .schemas_end_chain = true, .builtins_end_chain = true};

struct Case {
    const char* rules_name;
    AliasChainRules rules;
    const char* type_name;
    const char* expected;
};

// The same chains end differently under each rule set: what a caller asks
// of a chain decides where the walk stops.
const Case kCases[] = {
    {"aliases only", kAliasesOnly, "Port", "SelfAlias:i32"},
    {"aliases only", kAliasesOnly, "Cfg", "SchemaMarker:Server"},
    {"aliases only", kAliasesOnly, "Server", "SchemaMarker:Server"},
    {"aliases only", kAliasesOnly, "Dangling", "Unregistered:Foo"},
    {"aliases only", kAliasesOnly, "list<Port>", "Unregistered:list<Port>"},
    {"aliases only", kAliasesOnly, "x", "Cycle:a -> b -> a"},
    {"schemas", kSchemas, "Cfg", "Known:Server"},
    {"schemas", kSchemas, "Port", "SelfAlias:i32"},
    {"schemas", kSchemas, "Dangling", "Unregistered:Foo"},
    {"everything known", kEverythingKnown, "Port", "Known:i32"},
    {"everything known", kEverythingKnown, "Ports", "Known:i32"},
    {"everything known", kEverythingKnown, " list< list< Cfg > > ", "Known:Server"},
    {"everything known", kEverythingKnown, "list<x>", "Cycle:a -> b -> a"},
    {"everything known", kEverythingKnown, "self", "SelfAlias:self"},
    {"everything known", kEverythingKnown, "Dangling", "Unregistered:Foo"},
};

TEST(AliasChainWalker, EachRuleSetEndsTheChainWhereItSays) {
    Registry r;
    r.schema("Server", "host: string")
        .type("Port", "i32")
        .type("Ports", "list<Port>")
        .type("Cfg", "Server")
        .type("Dangling", "Foo")
        .type("self", "self")
        .type("a", "b")
        .type("b", "a")
        .type("x", "a");
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.rules_name) + ": " + c.type_name);
        AliasChainWalker fresh(r.context, c.rules, false);
        AliasChainWalker remembering(r.context, c.rules, true);
        for (int round = 0; round < 2; ++round) {  // the second round meets remembered ends
            AliasTrail trail, remembered_trail;
            EXPECT_EQ(describe(fresh.walk(c.type_name, trail)), c.expected);
            EXPECT_EQ(describe(remembering.walk(c.type_name, remembered_trail)), c.expected);
        }
    }
}

TEST(AliasChainWalker, ANameOnTheGivenTrailIsACycle) {
    Registry r;
    r.type("Port", "Num").type("Num", "i32");
    AliasChainWalker walker(r.context, kAliasesOnly, false);
    AliasTrail trail;
    trail.push("Num");
    EXPECT_EQ(describe(walker.walk("Port", trail)), "Cycle:Num -> Port -> Num");
    ASSERT_EQ(trail.size(), 2u);  // the walk's names stay on the trail
    EXPECT_EQ(trail[1], "Port");
}

TEST(AliasChainWalker, CyclePathsAreLeftOutWhenNotAskedFor) {
    Registry r;
    r.type("a", "b").type("b", "a");
    AliasChainRules rules;
    rules.cycle_paths = false;
    for (bool remember : {false, true}) {
        AliasChainWalker walker(r.context, rules, remember);
        for (const char* name : {"a", "b"}) {
            AliasTrail trail;
            const AliasChainEnd end = walker.walk(name, trail);
            EXPECT_EQ(end.stop, AliasChainStop::Cycle);
            EXPECT_EQ(end.cycle_path, "");
        }
    }
}

}  // namespace
}  // namespace qiml::pipeline::utils
