// The field-types check validates every key named like a schema field: a
// valid value of a built-in type, reached directly or through a short alias
// chain, must cost no allocation, and the check's own allocations must not
// grow with the number of keys. Where a check does allocate for each step
// along an alias chain, the count also tells the number of steps: it must
// grow linearly with the document.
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

// n aliases t0 -> t1 -> ... -> i32; a schema whose fields are typed by every
// one of them and are all keys; a schema whose required fields are typed by
// every one of them and are all missing. Without remembering how chains end,
// every check would walk about n * n / 2 alias steps here.
Registry chain_document(int n) {
    Registry r;
    std::string typed, missing;
    for (int i = 0; i < n; ++i) {
        const std::string t = "t" + std::to_string(i);
        r.type(t, i + 1 < n ? "t" + std::to_string(i + 1) : "i32");
        typed += (i ? ", f" : "f") + std::to_string(i) + ": " + t;
        missing += ", g" + std::to_string(i) + ": " + t;
        r.value("f" + std::to_string(i), "1");
    }
    r.schema("Typed", typed).schema("Gaps", "present: i32" + missing).value("present", "1");
    return r;
}

TEST(CheckAllocations, EveryCheckWalksEachAliasChainOnce) {
    using Check = ErrorList (*)(const ExecutionContext&);
    const std::pair<const char*, Check> checks[] = {
        {"registered types", registry_checks::validate_registered_types},
        {"declared types", registry_checks::validate_schema_declared_types},
        {"required fields", registry_checks::validate_schema_required_fields},
        {"field types", registry_checks::validate_schema_field_types},
    };
    const Registry small = chain_document(300);
    const Registry large = chain_document(600);
    for (const auto& [name, check] : checks) {
        SCOPED_TRACE(name);
        const std::size_t at_small = allocations_during([&, check = check] { (void)check(small.context); });
        const std::size_t at_large = allocations_during([&, check = check] { (void)check(large.context); });
        // Linear: about twice as many; quadratic: about four times.
        EXPECT_LT(static_cast<double>(at_large), 2.5 * static_cast<double>(at_small)) << at_small << " -> " << at_large;
    }
}

}  // namespace
}  // namespace qiml::pipeline::utils
