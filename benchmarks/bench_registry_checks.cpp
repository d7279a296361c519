// Cost of the registry checks as a document grows, and of one value check.
// Each check must grow linearly: the fitted complexity should read O(N).
#include <benchmark/benchmark.h>

#include <string>

#include "pipeline/registry_checks.h"
#include "pipeline/utils/value_checks.h"

namespace {

using namespace qiml;

// A name and a number; built by appending, which also keeps g++ 12 from a
// false -Wrestrict on literal + string at -O3.
std::string numbered(const char* prefix, int i) {
    std::string name(prefix);
    name += std::to_string(i);
    return name;
}

void add_type(ExecutionContext& context, const std::string& name, const std::string& spec) {
    TypeInfo info;
    info.name = Text(name);
    info.spec = Text(spec);
    info.line = 1;
    context.register_type(std::move(info));
}

void add_schema(ExecutionContext& context, const std::string& name,
                std::initializer_list<std::pair<std::string, std::string>> fields) {
    SchemaInfo schema;
    schema.name = Text(name);
    schema.line = 1;
    for (const auto& [field, type_name] : fields) schema.fields.emplace(Text(field), SchemaFieldSpec{Text(type_name), false});
    context.register_schema(std::move(schema));
    add_type(context, name, "schema");
}

// n schemas of four fields, all in use and complete; one alias chain of n
// names that every schema's last field uses; 4n keys and n unrelated keys.
ExecutionContext document(int n) {
    ExecutionContext context("inline");
    for (int i = 0; i < n; ++i) add_type(context, numbered("t", i), i + 1 < n ? numbered("t", i + 1) : "i32");
    for (int i = 0; i < n; ++i) {
        add_schema(context, numbered("S", i),
                   {{numbered("host", i), "string"}, {numbered("port", i), "i32"}, {numbered("ratio", i), "f64"},
                    {numbered("via", i), "t0"}});
        context.set_value(Text(numbered("host", i)), Text("example.org"), 1);
        context.set_value(Text(numbered("port", i)), Text("8080"), 1);
        context.set_value(Text(numbered("ratio", i)), Text("0.5"), 1);
        context.set_value(Text(numbered("via", i)), Text(std::to_string(i)), 1);
        context.set_value(Text(numbered("other", i)), Text("x"), 1);
    }
    return context;
}

template <ErrorList (*Check)(const ExecutionContext&)>
void check(benchmark::State& state) {
    const ExecutionContext context = document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ErrorList errors = Check(context);
        if (!errors.empty()) state.SkipWithError("unexpected errors");
        benchmark::DoNotOptimize(errors);
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(check<registry_checks::validate_registered_types>)->RangeMultiplier(4)->Range(64, 65536)->Complexity();
BENCHMARK(check<registry_checks::validate_schema_declared_types>)->RangeMultiplier(4)->Range(64, 65536)->Complexity();
BENCHMARK(check<registry_checks::validate_schema_required_fields>)->RangeMultiplier(4)->Range(64, 65536)->Complexity();
BENCHMARK(check<registry_checks::validate_schema_field_types>)->RangeMultiplier(4)->Range(64, 65536)->Complexity();

const ExecutionContext& small_document() {
    static const ExecutionContext context = [] {
        ExecutionContext c("inline");
        add_type(c, "Port", "Num");
        add_type(c, "Num", "i32");
        add_schema(c, "Server", {{"host", "string"}, {"port", "Port"}});
        return c;
    }();
    return context;
}

void value(benchmark::State& state, const char* type_name, const char* text) {
    const ExecutionContext& context = small_document();
    for (auto _ : state) {
        Status status = pipeline::utils::validate_type_value(text, type_name, context);
        benchmark::DoNotOptimize(status);
    }
}

BENCHMARK_CAPTURE(value, i32, "i32", "8080");
BENCHMARK_CAPTURE(value, alias_chain_of_two, "Port", "8080");
BENCHMARK_CAPTURE(value, list_of_i32, "list<i32>", "[1, 2, 3, 4]");
BENCHMARK_CAPTURE(value, schema_object, "Server", "{ host = 'example.org', port = 8080 }");

}  // namespace
