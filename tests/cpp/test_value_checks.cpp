#include "pipeline/utils/value_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "registry_test_support.h"

namespace qiml::pipeline::utils {
namespace {

using qiml::testing::describe;
using qiml::testing::Registry;

std::string i32_error(const std::string& value) {
    return "InvalidValue{'" + value + "' cannot be parsed as i32|32-bit signed integer}+diagnostics";
}
std::string not_an_object(const std::string& schema) {
    return "InvalidValue{Field typed as schema '" + schema +
           "' must be an inline object '{ k = v, ... }'|inline object format: { key = value, ... }}";
}
std::string list_item(const std::string& item, const std::string& element_type) {
    return "InvalidValue{'" + item + "' does not match type '" + element_type + "'|value of type " + element_type +
           "}+diagnostics";
}
std::string unknown(const std::string& type_name, const std::string& value) {
    return "InvalidType{" + type_name + "|Unknown type '" + type_name + "'|" + value + "}";
}

// One registry with every shape a type name can take.
Registry declarations() {
    Registry r;
    r.schema("Server", "host: string, port: i32")
        .schema("OptServer", "host: string, port*: i32")
        .schema("Inner", "x: i32")
        .schema("Outer", "inner: Inner")
        .type("Port", "Num")
        .type("Num", "i32")
        .type("Ports", "list<Port>")
        .type("Cfg", "Server")
        .type("Dangling", "Foo")
        .type("a", "b")
        .type("b", "a")
        .type("x", "a")
        .type("self", "self")
        .type("X", "schema");
    return r;
}

struct Case {
    const char* type_name;
    std::string value;
    std::string expected;  // "ok" or the described error
};

const Case kCases[] = {
    // Schemas: an inline object whose fields fit.
    {"Server", "{ host = 'a', port = 8080 }", "ok"},
    {"Server", "8080", not_an_object("Server")},
    {"Server", "{ host = 'a', port = 1", not_an_object("Server")},
    {"Server", "{ host = 'a' }",
     "SchemaValidationError{Server|port|i32|Missing required field 'port' in inline object for schema 'Server'}"},
    {"OptServer", "{ host = 'a' }", "ok"},
    {"Server", "{ host = 'a', port = 80, extra = 1 }", "ok"},
    {"Server", "{ host = 'a', port = 1, port = x }", i32_error("x")},  // the last pair counts
    {"Server", "{ host = 'a', port = x, port = 1 }", "ok"},
    {"Server", "{ port = '8080', host = \xff }", "ok"},  // quotes unwrapped; strings take any bytes
    // Errors of the inline-object parser pass through unchanged.
    {"Server", "{ host }", "MalformedLiteral{field pair|host}+diagnostics"},
    {"Server", "{ = 1 }", "InvalidValue{Empty key in field '= 1'|non-empty field name}+diagnostics"},
    // A field typed by another schema validates the nested object.
    {"Outer", "{ inner = { x = 1 } }", "ok"},
    {"Outer", "{ inner = { x = y } }", i32_error("y")},
    {"Outer", "{ inner = 5 }", not_an_object("Inner")},
    {"Outer", "{ inner = {} }",
     "SchemaValidationError{Inner|x|i32|Missing required field 'x' in inline object for schema 'Inner'}"},
    // Aliases are followed to the end of their chain.
    {"Port", "80", "ok"},
    {"Port", "8o", i32_error("8o")},
    {"Cfg", "{ host = h, port = 1 }", "ok"},
    {"Cfg", "1", not_an_object("Server")},
    {"Dangling", "1", unknown("Foo", "1")},  // the unknown end of the chain is named
    // Built-in types, their errors unchanged.
    {"list<i32>", "[1, 2]", "ok"},
    {"i32", std::string("1\0", 2), i32_error(std::string("1\0", 2))},
    // A list whose element type only the registries know checks each item
    // as a value of that type: aliases followed, schemas as inline objects.
    {"list<Port>", "[1, 2]", "ok"},
    {"list<Port>", "[]", "ok"},
    {"list<Port>", "[1, x]", list_item("x", "Port")},
    {"list<Port>", "1, 2", "InvalidValue{'1, 2' is not a valid list literal|[item, item, ...] format}+diagnostics"},
    {"Ports", "[80, 81]", "ok"},
    {"Ports", "[80, x]", list_item("x", "Port")},
    {"list<list<Port>>", "[[1], [2, 3], []]", "ok"},
    {"list<list<Port>>", "[[1], [x]]", list_item("[x]", "list<Port>")},
    {"list<Ports>", "[[1], [2, 3]]", "ok"},
    {"list<Ports>", "[[1], [x]]", list_item("[x]", "Ports")},
    {"list<Server>", "[]", "ok"},
    {"list<Server>", "[{ host = a, port = 1 }, { host = b, port = 2 }]", "ok"},
    {"list<Server>", "[{ host = a }]", list_item("{ host = a }", "Server")},
    {"list<Server>", "[1]", list_item("1", "Server")},
    {"list<Cfg>", "[{ host = a, port = 1 }]", "ok"},
    {"list<Outer>", "[{ inner = { x = 1 } }, { inner = { x = y } }]", list_item("{ inner = { x = y } }", "Outer")},
    {"list<Dangling>", "[1]", list_item("1", "Dangling")},
    // The element type's alias chain is followed before any item is looked at.
    {"list<a>", "[]", "CircularDependency{a -> b -> a}"},
    {"list<x>", "[1]", "CircularDependency{a -> b -> a}"},
    // Built-in element types, and names nothing knows, resolve as before.
    {"list<i32>", "[1, x]", list_item("x", "i32")},
    {"list<list<i32>>", "[[1], [x]]", list_item("[x]", "list<i32>")},
    {"list<Foo>", "[]", "NotFound{Foo|primitive types}+diagnostics"},
    {"list<list<Foo>>", "[[]]", list_item("[]", "list<Foo>")},
    // Names that lead nowhere.
    {"Colour", "blue", unknown("Colour", "blue")},
    {"math::vectorX", "1, 2", unknown("math::vectorX", "1, 2")},
    {"X", "{}", unknown("X", "{}")},  // "@type X = schema" without a schema X
    {"self", "1", unknown("self", "1")},
    {"", "1", unknown("", "1")},
    // Alias cycles: the path runs from the repeated name's first occurrence.
    {"a", "1", "CircularDependency{a -> b -> a}"},
    {"b", "1", "CircularDependency{b -> a -> b}"},
    {"x", "1", "CircularDependency{a -> b -> a}"},
    {"Outer", "{ inner = { x = 1 } }", "ok"},
};

TEST(ValidateTypeValue, FollowsAliasesSchemasAndBuiltinsInOrder) {
    const Registry r = declarations();
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.type_name) + " <- " + c.value);
        EXPECT_EQ(describe(validate_type_value(c.value, c.type_name, r.context)), c.expected);
    }
}

TEST(ValidateTypeValue, ACheckerThatRemembersChainEndsGivesTheSameResults) {
    const Registry r = declarations();
    ValueChecker checker(r.context, true);
    for (int round = 0; round < 2; ++round) {  // the second round meets remembered chains
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.type_name) + " <- " + c.value);
            EXPECT_EQ(describe(checker.type_value(c.value, c.type_name)), c.expected);
        }
    }
}

TEST(ValidateInlineObjectAgainstSchema, ChecksTheGivenSchemaDirectly) {
    const Registry r = declarations();
    const SchemaInfo& server = r.schema_info("Server");
    EXPECT_EQ(describe(validate_inline_object_against_schema("{ host = a, port = 1 }", server, r.context)), "ok");
    EXPECT_EQ(describe(validate_inline_object_against_schema("  {port: 2, host: b}  ", server, r.context)), "ok");
    EXPECT_EQ(describe(validate_inline_object_against_schema("[1]", server, r.context)), not_an_object("Server"));
    EXPECT_EQ(describe(validate_inline_object_against_schema("{ port = 1 }", server, r.context)),
              "SchemaValidationError{Server|host|string|Missing required field 'host' in inline object for schema "
              "'Server'}");
}

TEST(ValidateTypeValue, TheLaterOfASchemaAndAnAliasOfOneNameDecides) {
    Registry schema_first;
    schema_first.schema("S", "x: i32").type("S", "i32");
    EXPECT_EQ(describe(validate_type_value("1", "S", schema_first.context)), "ok");
    EXPECT_EQ(describe(validate_type_value("{ x = 1 }", "S", schema_first.context)), i32_error("{ x = 1 }"));

    Registry alias_first;
    alias_first.type("S", "i32").schema("S", "x: i32");
    EXPECT_EQ(describe(validate_type_value("{ x = 1 }", "S", alias_first.context)), "ok");
    EXPECT_EQ(describe(validate_type_value("1", "S", alias_first.context)), not_an_object("S"));
}

TEST(ValidateTypeValue, LongAliasChainsAndCycles) {
    // Longer than the trail held in place, and long enough to index it.
    constexpr int kLength = 40;
    Registry chain;
    for (int i = 0; i < kLength; ++i) chain.type("t" + std::to_string(i), "t" + std::to_string(i + 1));
    chain.type("t" + std::to_string(kLength), "i32");
    EXPECT_EQ(describe(validate_type_value("7", "t0", chain.context)), "ok");
    EXPECT_EQ(describe(validate_type_value("z", "t0", chain.context)), i32_error("z"));

    // A cycle longer than 32 names is reported with its first 31, "...", and
    // the name it returns to.
    Registry cycle;
    std::string path;
    for (int i = 0; i < kLength; ++i) {
        cycle.type("c" + std::to_string(i), "c" + std::to_string((i + 1) % kLength));
        if (i < 31) path += "c" + std::to_string(i) + " -> ";
    }
    cycle.type("entry", "c0");
    path += "... -> c0";
    EXPECT_EQ(describe(validate_type_value("1", "entry", cycle.context)), "CircularDependency{" + path + "}");
    ValueChecker checker(cycle.context, true);
    EXPECT_EQ(describe(checker.type_value("1", "entry")), "CircularDependency{" + path + "}");
}

// "{ next = { next = ... {} } }" with `levels` objects in all.
std::string nested_nodes(int levels) {
    std::string value;
    for (int i = 1; i < levels; ++i) value += "{ next = ";
    value += "{}";
    for (int i = 1; i < levels; ++i) value += " }";
    return value;
}

TEST(ValidateTypeValue, SchemaObjectsNestAtMost256Deep) {
    Registry r;
    r.schema("Node", "next*: Node").type("NodeAlias", "Node");
    const SchemaInfo& node = r.schema_info("Node");
    const std::string too_deep = "NestingDepthExceeded{256|schema-typed inline object of schema 'Node'}";
    struct DepthCase {
        int levels;
        std::string expected;
    };
    const DepthCase cases[] = {{1, "ok"}, {256, "ok"}, {257, too_deep}, {20000, too_deep}};
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.levels);
        const std::string value = nested_nodes(c.levels);
        EXPECT_EQ(describe(validate_type_value(value, "Node", r.context)), c.expected);
        EXPECT_EQ(describe(validate_type_value(value, "NodeAlias", r.context)), c.expected);
        EXPECT_EQ(describe(validate_inline_object_against_schema(value, node, r.context)), c.expected);
    }
}

TEST(ValidateTypeValue, AFailingItemOfARegistryListCarriesTheItemErrorsShortMessage) {
    const Registry r = declarations();
    const Status status = validate_type_value("[1, 8o]", "list<Port>", r.context);
    ASSERT_FALSE(status.ok());
    const ErrorDiagnostics* diagnostics = status.error().diagnostics();
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_EQ(diagnostics->what, "Invalid list item");
    EXPECT_EQ(diagnostics->why,
              "List item '8o' failed type validation: Invalid value: '8o' cannot be parsed as i32 (expected: 32-bit "
              "signed integer)");
    EXPECT_EQ(diagnostics->fix, "Ensure all items match the list type: list<Port>");
}

// `levels` lists nested in one another around `innermost`.
std::string nested_lists(int levels, const std::string& innermost) {
    return std::string(levels, '[') + innermost + std::string(levels, ']');
}
std::string nested_list_type(int levels, const std::string& element) {
    std::string type;
    for (int i = 0; i < levels; ++i) type += "list<";
    type += element;
    for (int i = 0; i < levels; ++i) type += ">";
    return type;
}

TEST(ValidateTypeValue, RegistryListsNestAtMost256Deep) {
    Registry r;
    r.type("Port", "i32").type("Tree", "list<Tree>").schema("Node", "kids*: list<Node>");
    const std::string too_deep = "NestingDepthExceeded{256|list type 'list<Port>'}+diagnostics";
    EXPECT_EQ(describe(validate_type_value(nested_lists(256, "1"), nested_list_type(256, "Port"), r.context)), "ok");
    EXPECT_EQ(describe(validate_type_value(nested_lists(257, "1"), nested_list_type(257, "Port"), r.context)),
              too_deep);
    // An alias of a list of itself is walked as deep as the value goes.
    EXPECT_EQ(describe(validate_type_value(nested_lists(100, ""), "Tree", r.context)), "ok");
    const Status tree = validate_type_value(nested_lists(20000, ""), "Tree", r.context);
    ASSERT_FALSE(tree.ok());
    EXPECT_TRUE(tree.error().is<NestingDepthExceeded>()) << describe(tree);
    // Schema objects that hold lists of themselves stop at one of the limits.
    std::string node;
    for (int i = 0; i < 20000; ++i) node += "{ kids = [";
    for (int i = 0; i < 20000; ++i) node += "] }";
    const Status nodes = validate_type_value(node, "Node", r.context);
    ASSERT_FALSE(nodes.ok());
    EXPECT_TRUE(nodes.error().is<NestingDepthExceeded>()) << describe(nodes);
}

TEST(ValidateTypeValue, ObjectsAndTheListsInThemNestAtMost256DeepTogether) {
    // `objects` nested objects, the innermost holding `lists` nested lists.
    auto value = [](int objects, int lists) {
        std::string text;
        for (int i = 1; i < objects; ++i) text += "{ next = ";
        text += "{ items = " + nested_lists(lists, "1") + " }";
        for (int i = 1; i < objects; ++i) text += " }";
        return text;
    };
    struct DepthCase {
        int objects;
        int lists;
        bool within;
    };
    const DepthCase cases[] = {{1, 255, true}, {128, 128, true}, {255, 1, true}, {1, 256, false}, {128, 129, false}};
    // Lists of a built-in type, and lists whose items the registries check.
    for (const std::string element : {"i32", "Port"}) {
        for (const DepthCase& c : cases) {
            SCOPED_TRACE(element + " " + std::to_string(c.objects) + " + " + std::to_string(c.lists));
            Registry r;
            r.type("Port", "i32").schema("Node", "next*: Node, items*: " + nested_list_type(c.lists, element));
            const std::string expected =
                c.within ? "ok" : "NestingDepthExceeded{256|list type 'list<" + element + ">'}+diagnostics";
            EXPECT_EQ(describe(validate_type_value(value(c.objects, c.lists), "Node", r.context)), expected);
        }
    }
}

TEST(ValidateTypeValue, ToleratesHostileText) {
    const Registry r = declarations();
    const std::string hostile[] = {
        std::string("{ host = a\0b, port = 1 }", 24),
        "{ host = '\xc3\x28', port = '\xf0\x9f' }",
        std::string(10000, '{'),
        std::string(10000, '}'),
        "{" + std::string(5000, '[') + "}",
        "{ host = }}}, port = {{{ }",
    };
    for (const std::string& value : hostile) {
        for (const char* type_name : {"Server", "Outer", "Cfg", "a", "list<list<i32>>", "list<list<Port>>", "list<Outer>"}) {
            (void)validate_type_value(value, type_name, r.context);  // any result, no fault
        }
    }
}

}  // namespace
}  // namespace qiml::pipeline::utils
