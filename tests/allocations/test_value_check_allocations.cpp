// The field-types check validates every key named like a schema field: a
// valid value of a built-in type, reached directly or through a short alias
// chain, must cost no allocation, and the check's own allocations must not
// grow with the number of keys.
#include <gtest/gtest.h>

#include <string>

#include "../cpp/registry_test_support.h"
#include "allocation_counter.h"
#include "pipeline/registry_checks.h"
#include "pipeline/utils/value_checks.h"

namespace qiml::pipeline::utils {
namespace {

using allocation_counter::allocations_during;
using qiml::testing::Registry;

Registry declarations() {
    Registry r;
    r.schema("Server", "host: string, port: i32")
        .type("Port", "Num")
        .type("Num", "i32")
        .type("Ids", "list<i32>")
        .type("c1", "c2").type("c2", "c3").type("c3", "c4").type("c4", "c5")
        .type("c5", "c6").type("c6", "c7").type("c7", "c8").type("c8", "f64");
    return r;
}

struct Case {
    const char* type_name;
    const char* value;
};

const Case kValid[] = {
    {"i32", "-2147483648"},
    {"color", "#ff000080"},
    {"string", "a long string value well past the inline size of a text"},
    {"list<list<f64>>", "[[1, 2], [3.5], []]"},
    {"time::duration", "PT5M"},
    {"Port", "8080"},
    {"Ids", "[1, 2, 3]"},
    {"c1", "2.5"},  // eight aliases: the longest chain held in place
};

TEST(ValueCheckAllocations, ValidBuiltinValuesAllocateNothing) {
    const Registry r = declarations();
    for (const Case& c : kValid) {
        SCOPED_TRACE(c.type_name);
        EXPECT_EQ(allocations_during([&] { EXPECT_TRUE(validate_type_value(c.value, c.type_name, r.context).ok()); }),
                  0u);
    }
}

TEST(ValueCheckAllocations, ACheckerThatRemembersChainEndsAllocatesOnlyOnFirstUse) {
    const Registry r = declarations();
    ValueChecker checker(r.context, true);
    for (const Case& c : kValid) EXPECT_TRUE(checker.type_value(c.value, c.type_name).ok());
    for (const Case& c : kValid) {
        SCOPED_TRACE(c.type_name);
        EXPECT_EQ(allocations_during([&] { EXPECT_TRUE(checker.type_value(c.value, c.type_name).ok()); }), 0u);
    }
}

TEST(ValueCheckAllocations, TheFieldTypesCheckAllocatesPerCheckNotPerKey) {
    auto document = [](int keys) {
        Registry r = declarations();
        std::string fields;
        for (int i = 0; i < 64; ++i) fields += (i ? ", f" : "f") + std::to_string(i) + ": " + (i % 2 ? "Port" : "c1");
        r.schema("Wide", fields);
        for (int i = 0; i < keys; ++i) r.value("f" + std::to_string(i % 64), std::to_string(i));
        for (int i = 0; i < keys; ++i) r.value("unrelated" + std::to_string(i), "x");
        return r;
    };
    const Registry few = document(16);
    const Registry many = document(4096);
    std::size_t few_count = allocations_during([&] { EXPECT_TRUE(registry_checks::validate_schema_field_types(few.context).empty()); });
    std::size_t many_count = allocations_during([&] { EXPECT_TRUE(registry_checks::validate_schema_field_types(many.context).empty()); });
    EXPECT_EQ(few_count, many_count);
}

}  // namespace
}  // namespace qiml::pipeline::utils
