// The evaluated document's lookups: the flat key index against the value
// map's own find, and what building the index adds to making a document.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "qim/key_index.h"
#include "qim/qim.h"

using namespace qiml;

namespace {

struct Values {
    explicit Values(std::size_t count) {
        keys.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            keys.push_back("section_" + std::to_string(i % 97) + ".setting_" + std::to_string(i));
            map.emplace(Text(keys.back()), Text("value " + std::to_string(i)));
        }
        lookups = keys;
        std::shuffle(lookups.begin(), lookups.end(), std::mt19937(7));
    }
    std::vector<std::string> keys;
    std::vector<std::string> lookups;  // the same keys in another order
    ValueMap map;
};

const Values& values(std::size_t count) {
    static const Values small(1000), large(100000);
    return count == 1000 ? small : large;
}

void BM_MapFind(benchmark::State& state) {
    const Values& v = values(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& key : v.lookups) benchmark::DoNotOptimize(v.map.find(std::string_view(key)));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.lookups.size()));
}

void BM_KeyIndexFind(benchmark::State& state) {
    const Values& v = values(static_cast<std::size_t>(state.range(0)));
    const KeyIndex index(v.map);
    for (auto _ : state) {
        for (const std::string& key : v.lookups) benchmark::DoNotOptimize(index.find(key));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.lookups.size()));
}

void BM_KeyIndexBuild(benchmark::State& state) {
    const Values& v = values(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(KeyIndex(v.map));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.map.size()));
}

// The walk behind the searches: every pair of an evaluated document once.
void BM_DeepSearchEvaluated(benchmark::State& state) {
    const Values& v = values(static_cast<std::size_t>(state.range(0)));
    PipelineOutput output;
    output.map = v.map;
    const QIM document(std::move(output));
    for (auto _ : state) benchmark::DoNotOptimize(document.deep_search("setting_9"));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.map.size()));
}

// One long key searched for half of it followed by a byte it lacks: the
// pattern nearly matches at every start.
void BM_DeepSearchLongKey(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    PipelineOutput output;
    output.map.emplace(Text(std::string(size, 'a')), Text("1"));
    const QIM document(std::move(output));
    const std::string pattern = std::string(size / 2, 'a') + "b";
    for (auto _ : state) benchmark::DoNotOptimize(document.deep_search(pattern));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

BENCHMARK(BM_MapFind)->Arg(1000)->Arg(100000);
BENCHMARK(BM_KeyIndexFind)->Arg(1000)->Arg(100000);
BENCHMARK(BM_KeyIndexBuild)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DeepSearchEvaluated)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DeepSearchLongKey)->Arg(1 << 16)->Arg(1 << 21)->Unit(benchmark::kMillisecond);

}  // namespace
