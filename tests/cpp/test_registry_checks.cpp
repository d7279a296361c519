#include "pipeline/registry_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "registry_test_support.h"

namespace qiml::registry_checks {
namespace {

using qiml::testing::describe;
using qiml::testing::describe_all;
using qiml::testing::Registry;
using Errors = std::multiset<std::string>;

std::string unknown(const std::string& name) { return "InvalidType{" + name + "|Unknown type '" + name + "'|}"; }
std::string cycle(const std::string& path) { return "CircularDependency{" + path + "}"; }

Registry references() {
    Registry r;
    r.schema("Server", "host: string, port: i32")
        .type("Port", "i32")
        .type("Ports", "list<Port>")
        .type("Cfg", "Server")
        .type("Cfg2", "Cfg")
        .type("A", "Foo")
        .type("a", "b")
        .type("b", "a")
        .type("x", "a")
        .type("l", "list<l>")
        .type("self", "self")
        .type("X", "schema");
    return r;
}

TEST(ValidateTypeReference, ResolvesThroughListsBuiltinsSchemasAndAliases) {
    const Registry r = references();
    struct Case {
        const char* type_name;
        std::string expected;
    };
    const Case cases[] = {
        {"i32", "ok"},
        {"math::vector3", "ok"},
        {"list<i32>", "ok"},
        {" list< list< Port > > ", "ok"},
        {"Server", "ok"},
        {"Cfg2", "ok"},
        {"Ports", "ok"},
        {"X", "ok"},  // a schema's marker entry, even without the schema
        {"list<Server>", "ok"},
        {"Foo", unknown("Foo")},
        {"list<Foo>", unknown("Foo")},
        {"A", unknown("Foo")},
        {"math::vectorX", unknown("math::vectorX")},
        {"list<>", unknown("list<>")},
        {"", unknown("")},
        {"self", unknown("self")},  // a self-alias is not a cycle
        {"a", cycle("a -> b -> a")},
        {"x", cycle("a -> b -> a")},
        {"l", cycle("l -> l")},
        {"list<l>", cycle("l -> l")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type_name);
        std::vector<Text> trail;
        EXPECT_EQ(describe(validate_type_reference(c.type_name, r.context, trail)), c.expected);
        EXPECT_TRUE(trail.empty());
    }
}

TEST(ValidateTypeReference, AGivenTrailTakesPartAndIsLeftAsGiven) {
    const Registry r = references();
    std::vector<Text> trail = {Text("Port")};
    EXPECT_EQ(describe(validate_type_reference("Port", r.context, trail)), cycle("Port -> Port"));
    EXPECT_EQ(describe(validate_type_reference("Cfg2", r.context, trail)), "ok");
    trail = {Text("q"), Text("b")};
    EXPECT_EQ(describe(validate_type_reference("a", r.context, trail)), cycle("b -> a -> b"));
    ASSERT_EQ(trail.size(), 2u);
    EXPECT_EQ(trail[0], "q");
    EXPECT_EQ(trail[1], "b");
}

TEST(IsSchemaTypeReference, DirectMarkerAndAliasChains) {
    const Registry r = references();
    struct Case {
        const char* type_name;
        bool expected;
    };
    const Case cases[] = {
        {"Server", true}, {"Cfg", true},       {"Cfg2", true}, {"X", true},    {"i32", false},  {"Port", false},
        {"Foo", false},   {"list<Server>", false}, {"a", false},  {"self", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type_name);
        TextSet seen;
        EXPECT_EQ(is_schema_type_reference(c.type_name, r.context, seen), c.expected);
    }

    TextSet seen;
    ASSERT_TRUE(is_schema_type_reference("Cfg2", r.context, seen));
    EXPECT_EQ(seen.size(), 2u);  // Cfg2 and Cfg were followed
    EXPECT_TRUE(seen.contains(std::string_view("Cfg2")));
    EXPECT_TRUE(seen.contains(std::string_view("Cfg")));
    TextSet already = {Text("Cfg")};
    EXPECT_FALSE(is_schema_type_reference("Cfg2", r.context, already));  // an alias seen before stops it
}

// A registry of chains that join, cycle, end in schemas and end nowhere.
Registry tangled() {
    Registry r;
    r.schema("S", "f: i32");
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        r.type("ok" + n, i == 29 ? "list<i32>" : "ok" + std::to_string(i + 1));
        r.type("toS" + n, i == 29 ? "S" : "toS" + std::to_string(i + 1));
        r.type("lost" + n, i == 29 ? "list<Nowhere>" : "lost" + std::to_string(i + 1));
        r.type("ring" + n, "ring" + std::to_string((i + 1) % 30));
        r.type("lead" + n, i == 29 ? "ring7" : "lead" + std::to_string(i + 1));
        r.type("wrap" + n, "list<ring" + n + ">");
    }
    // A ring longer than a reported path (32 names) and a chain into it.
    for (int i = 0; i < 40; ++i) {
        r.type("long" + std::to_string(i), "long" + std::to_string((i + 1) % 40));
        r.type("into" + std::to_string(i), i == 39 ? "long5" : "into" + std::to_string(i + 1));
    }
    return r;
}

TEST(TypeReferenceResolver, AgreesWithTheDirectResolutionInAnyOrder) {
    const Registry r = tangled();
    std::vector<std::string> names;
    for (const auto& [name, info] : r.context.types) names.push_back(name.str());
    std::sort(names.begin(), names.end());
    names.push_back("list<lead3>");
    names.push_back("unregistered");

    for (bool reversed : {false, true}) {
        if (reversed) std::reverse(names.begin(), names.end());
        TypeReferenceResolver resolver(r.context);
        SchemaReferenceOracle oracle(r.context);
        for (int round = 0; round < 2; ++round) {
            for (const std::string& name : names) {
                SCOPED_TRACE(name);
                std::vector<Text> trail;
                TextSet seen;
                EXPECT_EQ(describe(resolver.resolve(name)), describe(validate_type_reference(name, r.context, trail)));
                EXPECT_EQ(oracle.is_schema(name), is_schema_type_reference(name, r.context, seen));
            }
        }
    }
}

TEST(ValidateRegisteredTypes, EveryAliasOfALongCycleReportsItShortened) {
    Registry r;
    constexpr int kLength = 1000;
    for (int i = 0; i < kLength; ++i) r.type("a" + std::to_string(i), "a" + std::to_string((i + 1) % kLength));
    r.type("entry", "a500");
    ErrorList errors = validate_registered_types(r.context);
    ASSERT_EQ(errors.size(), kLength + 1u);
    // Each alias's path starts at its spec; "entry" reaches the cycle at a500.
    std::multiset<std::string> expected;
    for (int start : std::vector<int>{500}) {
        std::string path;
        for (int i = 0; i < 31; ++i) path += "a" + std::to_string((start + i) % kLength) + " -> ";
        expected.insert(cycle(path + "... -> a" + std::to_string(start)));
    }
    for (int alias = 0; alias < kLength; ++alias) {
        const int start = (alias + 1) % kLength;
        std::string path;
        for (int i = 0; i < 31; ++i) path += "a" + std::to_string((start + i) % kLength) + " -> ";
        expected.insert(cycle(path + "... -> a" + std::to_string(start)));
    }
    EXPECT_EQ(describe_all(errors), expected);
}

struct CheckCase {
    const char* name;
    std::function<void(Registry&)> document;
    Errors expected;
};

void run_check(const std::vector<CheckCase>& cases, ErrorList (*check)(const ExecutionContext&)) {
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        Registry r;
        c.document(r);
        EXPECT_EQ(describe_all(check(r.context)), c.expected);
    }
}

std::string unknown_definition(const std::string& alias, const std::string& spec, const std::string& inner) {
    return "InvalidType{" + alias + "|Type '" + alias + "' references unknown definition '" + spec +
           "'|Invalid type '" + inner + "': Unknown type '" + inner + "' (got: )}";
}

TEST(ValidateRegisteredTypes, ReportsAliasesThatLeadNowhere) {
    run_check(
        {
            {"aliases of known types",
             [](Registry& r) { r.schema("Server", "host: string").type("Port", "i32").type("Ports", "list<Port>").type("Cfg", "Server"); },
             {}},
            {"unknown target", [](Registry& r) { r.type("A", "Foo"); }, {unknown_definition("A", "Foo", "Foo")}},
            {"two-name cycle", [](Registry& r) { r.type("a", "b").type("b", "a"); },
             {cycle("b -> a -> b"), cycle("a -> b -> a")}},
            {"a name leading into a cycle", [](Registry& r) { r.type("a", "b").type("b", "a").type("x", "a"); },
             {cycle("b -> a -> b"), cycle("a -> b -> a"), cycle("a -> b -> a")}},
            {"cycle through a list", [](Registry& r) { r.type("a", "list<a>"); }, {cycle("a -> a")}},
            {"self-alias", [](Registry& r) { r.type("a", "a"); }, {unknown_definition("a", "a", "a")}},
            {"chain ending in a self-alias", [](Registry& r) { r.type("a", "b").type("b", "b"); },
             {unknown_definition("a", "b", "b"), unknown_definition("b", "b", "b")}},
            {"list type of a schema field",
             [](Registry& r) { r.schema("S", "f: list<Foo>"); },
             {unknown_definition("list<Foo>", "list<Foo>", "Foo")}},
            {"built-in entry redefined", [](Registry& r) { r.type("i32", "f64").type("bool", "Nope"); },
             {unknown_definition("bool", "Nope", "Nope")}},
            {"schema entries are skipped", [](Registry& r) { r.schema("S", "f: i32").type("X", "schema"); }, {}},
        },
        validate_registered_types);
}

TEST(ValidateSchemaDeclaredTypes, ReportsFieldTypesThatLeadNowhere) {
    auto declared = [](const std::string& schema, const std::string& field, const std::string& type) {
        return "SchemaValidationError{" + schema + "|" + field + "|" + type + "|Unknown type '" + type +
               "' declared for field '" + field + "'}";
    };
    run_check(
        {
            {"known field types",
             [](Registry& r) {
                 r.type("Port", "i32").schema("In", "x: i32").schema(
                     "S", "a: i32, b*: list<f64>, c: math::vector3, d: Port, e: In, g: list<In>, h: list<list<Port>>");
             },
             {}},
            {"unknown field types",
             [](Registry& r) { r.schema("S", "a: Foo, b: list<Foo>, c: i32, d*: Bar"); },
             {declared("S", "a", "Foo"), declared("S", "b", "list<Foo>"), declared("S", "d", "Bar")}},
            {"a cycle is reported for the field, not as a cycle",
             [](Registry& r) { r.type("a", "b").type("b", "a").schema("S", "f: a, g: b"); },
             {declared("S", "f", "a"), declared("S", "g", "b")}},
            {"the same unknown type in two schemas",
             [](Registry& r) { r.schema("S", "f: Foo").schema("T", "f: Foo"); },
             {declared("S", "f", "Foo"), declared("T", "f", "Foo")}},
        },
        validate_schema_declared_types);
}

TEST(RegistryChecks, AListOfAnUnknownTypeInASchemaFieldIsReportedTwice) {
    Registry r;
    r.schema("S", "f: list<Foo>");
    EXPECT_EQ(describe_all(validate_registered_types(r.context)),
              Errors({unknown_definition("list<Foo>", "list<Foo>", "Foo")}));
    EXPECT_EQ(describe_all(validate_schema_declared_types(r.context)),
              Errors({"SchemaValidationError{S|f|list<Foo>|Unknown type 'list<Foo>' declared for field 'f'}"}));
}

std::string missing(const std::string& schema, const std::string& field, const std::string& type) {
    return "SchemaValidationError{" + schema + "|" + field + "|" + type + "|Missing required field '" + field + "'}";
}

TEST(ValidateSchemaRequiredFields, DemandsTheRequiredFieldsOfSchemasInUse) {
    auto server = [](Registry& r) { r.schema("Server", "host: string, port: i32"); };
    run_check(
        {
            {"one field present", [&](Registry& r) { server(r); r.value("host", "a"); },
             {missing("Server", "port", "i32")}},
            {"an optional field present", [&](Registry& r) { server(r); r.schema("T", "o*: i32, p: f64, q: bool").value("o", "1"); },
             {missing("T", "p", "f64"), missing("T", "q", "bool")}},
            {"no field present", [&](Registry& r) { server(r); r.value("other", "1"); }, {}},
            {"all present", [&](Registry& r) { server(r); r.value("host", "a").value("port", "1"); }, {}},
            {"missing field optional",
             [](Registry& r) { r.schema("Server", "host: string, port*: i32").value("host", "a"); },
             {}},
            {"nested keys do not provide fields",
             [&](Registry& r) { server(r); r.value("host", "a").value("server.port", "1"); },
             {missing("Server", "port", "i32")}},
            {"a schema named by a field is never demanded",
             [&](Registry& r) { server(r); r.schema("Holder", "server*: Server").value("host", "a"); },
             {}},
            {"even when the naming schema is not in use",
             [&](Registry& r) { server(r); r.schema("Holder", "server: Server, name: string").value("host", "a"); },
             {}},
            {"the naming schema is demanded itself",
             [&](Registry& r) { server(r); r.schema("Holder", "server: Server, name: string").value("name", "n"); },
             {}},  // server is typed by a schema, so not demanded either
            {"an alias of a schema does not make it referenced",
             [&](Registry& r) { server(r); r.type("Srv", "Server").schema("Holder", "s*: Srv").value("host", "a"); },
             {missing("Server", "port", "i32")}},
            {"a list of a schema does not make it referenced",
             [&](Registry& r) { server(r); r.schema("Holder", "s*: list<Server>").value("host", "a"); },
             {missing("Server", "port", "i32")}},
            {"required fields typed by schemas or their aliases",
             [](Registry& r) {
                 r.schema("Inner", "x: i32")
                     .type("InnerAlias", "Inner")
                     .type("InnerAlias2", "InnerAlias")
                     .type("Marker", "schema")
                     .schema("Outer", "a: Inner, b: InnerAlias2, c: Marker, y: i32, z: list<Inner>")
                     .value("y", "1");
             },
             {missing("Outer", "z", "list<Inner>")}},
            {"a required field typed by an alias cycle",
             [](Registry& r) { r.type("a", "b").type("b", "a").schema("S", "f: a, g: i32").value("g", "1"); },
             {missing("S", "f", "a")}},
            {"one key can put several schemas in use",
             [&](Registry& r) { server(r); r.schema("Other", "port: i32, name: string").value("port", "1"); },
             {missing("Server", "host", "string"), missing("Other", "name", "string")}},
        },
        validate_schema_required_fields);
}

std::string type_mismatch(const std::string& schema, const std::string& key, const std::string& type,
                     const std::string& inner) {
    return "SchemaValidationError{" + schema + "|" + key + "|" + type + "|Type mismatch for field '" + key +
           "': " + inner + "}";
}

TEST(ValidateSchemaFieldTypes, ChecksEveryKeyNamedLikeASchemaField) {
    auto server = [](Registry& r) { r.schema("Server", "host: string, port: i32"); };
    const std::string i32_abc = "Invalid value: 'abc' cannot be parsed as i32 (expected: 32-bit signed integer)";
    run_check(
        {
            {"valid values", [&](Registry& r) { server(r); r.value("host", "a").value("port", "8080"); }, {}},
            {"a rejected value", [&](Registry& r) { server(r); r.value("port", "abc"); },
             {type_mismatch("Server", "port", "i32", i32_abc)}},
            {"nested keys are not matched", [&](Registry& r) { server(r); r.value("server.port", "abc"); }, {}},
            {"every rejected key",
             [](Registry& r) { r.schema("T", "n: i32, b: bool, c: color").value("n", "abc").value("b", "yes").value("c", "#fff"); },
             {type_mismatch("T", "n", "i32", i32_abc),
              type_mismatch("T", "b", "bool", "Invalid value: 'yes' is not a valid boolean (expected: true, false, 1, or 0)"),
              type_mismatch("T", "c", "color",
                       "Invalid value: '#fff' is not in valid color format (expected: #RRGGBB or #RRGGBBAA hex format)")}},
            {"through aliases", [](Registry& r) { r.type("Port", "Num").type("Num", "i32").schema("S", "p: Port").value("p", "abc"); },
             {type_mismatch("S", "p", "Port", i32_abc)}},
            {"alias cycle", [](Registry& r) { r.type("a", "b").type("b", "a").schema("S", "f: a").value("f", "1"); },
             {type_mismatch("S", "f", "a", "Circular dependency detected: a -> b -> a")}},
            {"unknown field type", [](Registry& r) { r.schema("S", "f: Foo").value("f", "1"); },
             {type_mismatch("S", "f", "Foo", "Invalid type 'Foo': Unknown type 'Foo' (got: 1)")}},
            {"schema-typed field",
             [](Registry& r) {
                 r.schema("Inner", "x: i32").schema("Outer", "inner: Inner").value("inner", "{ x = y }");
             },
             {type_mismatch("Outer", "inner", "Inner",
                       "Invalid value: 'y' cannot be parsed as i32 (expected: 32-bit signed integer)")}},
            {"list of a schema",
             [](Registry& r) { r.schema("S", "x: i32").schema("T", "items: list<S>").value("items", "[{ x = 1 }, { x = 2 }]"); },
             {}},
            {"empty list of a schema", [](Registry& r) { r.schema("S", "x: i32").schema("T", "items: list<S>").value("items", "[]"); },
             {}},
            {"list of a schema, a bad item",
             [](Registry& r) { r.schema("S", "x: i32").schema("T", "items: list<S>").value("items", "[{ x = 1 }, { x = y }]"); },
             {type_mismatch("T", "items", "list<S>",
                       "Invalid value: '{ x = y }' does not match type 'S' (expected: value of type S)")}},
            {"list of an alias",
             [](Registry& r) { r.type("Port", "i32").schema("T", "p: list<Port>").value("p", "[1, x]"); },
             {type_mismatch("T", "p", "list<Port>",
                       "Invalid value: 'x' does not match type 'Port' (expected: value of type Port)")}},
            {"list of an unknown type", [](Registry& r) { r.schema("T", "items: list<Foo>").value("items", "[]"); },
             {type_mismatch("T", "items", "list<Foo>", "Key 'Foo' not found (primitive types)")}},
            {"list of a built-in type",
             [](Registry& r) { r.schema("T", "items: list<i32>").value("items", "[1, x]"); },
             {type_mismatch("T", "items", "list<i32>",
                       "Invalid value: 'x' does not match type 'i32' (expected: value of type i32)")}},
            {"keys without a field", [&](Registry& r) { server(r); r.value("other", "abc"); }, {}},
        },
        validate_schema_field_types);
}

TEST(ValidateSchemaFieldTypes, OneOfTheSchemasDeclaringAFieldDecides) {
    Registry r;
    r.schema("A", "v: i32").schema("B", "v: bool").value("v", "true");
    const Errors found = describe_all(validate_schema_field_types(r.context));
    const Errors by_a = {type_mismatch("A", "v", "i32", "Invalid value: 'true' cannot be parsed as i32 (expected: 32-bit signed integer)")};
    EXPECT_TRUE(found.empty() || found == by_a) << ::testing::PrintToString(found);
}

TEST(ValidateSchemaFieldTypes, DeeplyNestedObjectsAreReportedNotFollowed) {
    Registry r;
    r.schema("Node", "next*: Node").schema("Root", "root: Node");
    std::string value;
    for (int i = 0; i < 300; ++i) value += "{ next = ";
    value += "{}";
    for (int i = 0; i < 300; ++i) value += " }";
    r.value("root", value);
    EXPECT_EQ(describe_all(validate_schema_field_types(r.context)),
              Errors({type_mismatch("Root", "root", "Node",
                               "Nesting depth exceeded (256): schema-typed inline object of schema 'Node'")}));
}

TEST(RegistryChecks, ErrorsCarryNoDiagnostics) {
    Registry r;
    r.type("A", "Foo").type("a", "b").type("b", "a").schema("S", "f: Foo, n: i32, m: i32").value("n", "x");
    for (auto check : {validate_registered_types, validate_schema_declared_types, validate_schema_required_fields,
                       validate_schema_field_types}) {
        ErrorList errors = check(r.context);
        EXPECT_FALSE(errors.empty());
        for (const QimlError& error : errors) EXPECT_EQ(error.diagnostics(), nullptr) << describe(error);
    }
}

}  // namespace
}  // namespace qiml::registry_checks
