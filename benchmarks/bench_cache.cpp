// The compiled cache on a generated file of 100,000 assignments: cooking it,
// loading the fresh cache, and looking up every key.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aot/compile_text.h"
#include "aot/qim_compiler.h"
#include "aot/qim_loader.h"

namespace fs = std::filesystem;
using namespace qiml::aot;

namespace {

constexpr int kAssignments = 100000;

// One source file for the whole run, with keys of realistic shape, some
// quoted values, comments and references.
struct GeneratedSource {
    GeneratedSource() {
        std::string pattern = (fs::temp_directory_path() / "qiml_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        path = (dir / "big.qiml").string();
        for (int i = 0; i < kAssignments; ++i) {
            std::string key = "section" + std::to_string(i % 100) + ".item" + std::to_string(i);
            std::string value;
            switch (i % 4) {
                case 0: value = std::to_string(i * 7); break;
                case 1: value = "'text value " + std::to_string(i) + "'"; break;
                case 2: value = "[1, 2, " + std::to_string(i) + "]"; break;
                default: value = "$" + keys[static_cast<std::size_t>(i - 1)]; break;
            }
            text += key + " = " + value + (i % 10 == 0 ? "  # note\n" : "\n");
            keys.push_back(std::move(key));
        }
        std::ofstream(path, std::ios::binary) << text;
    }
    ~GeneratedSource() { fs::remove_all(dir); }

    fs::path dir;
    std::string path;
    std::string text;
    std::vector<std::string> keys;
};

GeneratedSource& source() {
    static GeneratedSource generated;
    return generated;
}

void BM_CompileText(benchmark::State& state) {
    const std::string& text = source().text;
    for (auto _ : state) {
        auto blob = compile_text(text);
        benchmark::DoNotOptimize(blob);
    }
    state.SetItemsProcessed(state.iterations() * kAssignments);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CompileText)->Unit(benchmark::kMillisecond);

// Read, compile, archive, write, fsync, rename.
void BM_Cook(benchmark::State& state) {
    for (auto _ : state) {
        auto cooked = QimCompiler::cook(source().path);
        if (!cooked.ok()) state.SkipWithError("cook failed");
    }
    state.SetItemsProcessed(state.iterations() * kAssignments);
}
BENCHMARK(BM_Cook)->Unit(benchmark::kMillisecond);

// Two stats, open, mmap, root-record check.
void BM_LoadFresh(benchmark::State& state) {
    if (!QimCompiler::cook(source().path).ok()) state.SkipWithError("cook failed");
    for (auto _ : state) {
        auto mapped = QimLoader::load_fast(source().path);
        if (!mapped.ok()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(mapped);
    }
}
BENCHMARK(BM_LoadFresh)->Unit(benchmark::kMicrosecond);

void BM_GetEveryKey(benchmark::State& state) {
    auto mapped = QimLoader::load_fast(source().path);
    if (!mapped.ok()) {
        state.SkipWithError("load failed");
        return;
    }
    const std::vector<std::string>& keys = source().keys;
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& key : keys) found += mapped->get(key).has_value() ? 1 : 0;
        if (found != keys.size()) state.SkipWithError("a key was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
    state.counters["ns_per_get"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(keys.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetEveryKey)->Unit(benchmark::kMillisecond);

void BM_IterPairs(benchmark::State& state) {
    auto mapped = QimLoader::load_fast(source().path);
    if (!mapped.ok()) {
        state.SkipWithError("load failed");
        return;
    }
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (auto [key, value] : mapped->iter_pairs()) bytes += key.size() + value.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kAssignments);
}
BENCHMARK(BM_IterPairs)->Unit(benchmark::kMillisecond);

}  // namespace
