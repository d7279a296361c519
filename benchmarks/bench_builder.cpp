// Throughput of the text builder: assignments and schemas appended to one
// buffer, with and without room reserved up front.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "builder/qim_builder.h"
#include "builder/schema_field.h"

namespace {

void BM_AddLine(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const std::string value(24, 'v');
    for (auto _ : state) {
        qiml::QIMBuilder builder;
        for (int i = 0; i < count; ++i) builder.add_line("section.key_name", value);
        benchmark::DoNotOptimize(builder.view().data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddLine)->Arg(1000)->Arg(100000);

void BM_AddLineReserved(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const std::string value(24, 'v');
    for (auto _ : state) {
        auto builder = qiml::QIMBuilder::with_capacity(static_cast<std::uint64_t>(count) * 44);
        for (int i = 0; i < count; ++i) builder.add_line("section.key_name", value);
        benchmark::DoNotOptimize(builder.view().data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddLineReserved)->Arg(1000)->Arg(100000);

void BM_Schema(benchmark::State& state) {
    std::vector<qiml::SchemaField> fields;
    for (int i = 0; i < state.range(0); ++i) {
        fields.push_back(i % 2 ? qiml::SchemaField::optional("field_" + std::to_string(i), "list<f64>")
                               : qiml::SchemaField::required("field_" + std::to_string(i), "i32"));
    }
    for (auto _ : state) {
        qiml::QIMBuilder builder;
        for (int i = 0; i < 100; ++i) {
            builder.schema("Record", fields);
            builder.schema_multiline("Record", fields);
        }
        benchmark::DoNotOptimize(builder.view().data());
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_Schema)->Arg(4)->Arg(64);

}  // namespace
