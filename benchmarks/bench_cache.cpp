// The compiled cache on a generated file of 100,000 assignments: cooking it,
// loading the fresh cache, several processes loading it once it is stale, and
// looking up every key. Then files that assign
// one key on every line, of several lengths: compiling them stays linear in
// the lines, and a lookup of an absent key in their cache stays cheap.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aot/archive_blob.h"
#include "aot/archive_reader.h"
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

// `loaders` processes start loading the source at one moment, just after it
// was rewritten: one compiles it, and the others, waiting for that cook, map
// the cache it installs. Times the round, from the start to the last exit.
void BM_LoadStaleByWaitingLoaders(benchmark::State& state) {
    const auto loaders = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(source().path, std::ios::binary | std::ios::trunc) << source().text;
        int start[2];
        if (::pipe(start) != 0) std::abort();
        std::vector<pid_t> children;
        for (int i = 0; i < loaders; ++i) {
            const pid_t pid = ::fork();
            if (pid < 0) std::abort();
            if (pid == 0) {
                ::close(start[1]);
                char go;
                if (::read(start[0], &go, 1) != 0) ::_exit(3);
                ::_exit(QimLoader::load_fast(source().path).ok() ? 0 : 1);
            }
            children.push_back(pid);
        }
        ::close(start[0]);
        state.ResumeTiming();
        ::close(start[1]);  // everyone starts now
        for (const pid_t pid : children) {
            int status = 0;
            if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                state.SkipWithError("a load failed");
            }
        }
    }
}
BENCHMARK(BM_LoadStaleByWaitingLoaders)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reports `per_iteration` lookups per iteration, and the time of one.
void count_gets(benchmark::State& state, std::size_t per_iteration) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(per_iteration));
    state.counters["ns_per_get"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(per_iteration),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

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
    count_gets(state, keys.size());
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

// `repeats` assignments of the key "k", each followed by a reference to it
// when `with_references` holds.
std::string repeated_key_text(std::int64_t repeats, bool with_references) {
    std::string text;
    for (std::int64_t i = 0; i < repeats; ++i) text += with_references ? "k = v\nr = $k\n" : "k = v\n";
    return text;
}

// Argument `refs` 1: every line is followed by a reference to the key,
// checked against its repeats.
void BM_CompileRepeatedKey(benchmark::State& state) {
    const std::int64_t lines = state.range(0) * (1 + state.range(1));
    const std::string text = repeated_key_text(state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        auto blob = compile_text(text);
        if (!blob.ok()) state.SkipWithError("compile failed");
        benchmark::DoNotOptimize(blob);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_CompileRepeatedKey)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
    ->ArgNames({"repeats", "refs"})
    ->Unit(benchmark::kMillisecond);

// Lookups of keys the file does not hold, through the reader a loaded
// document uses, over the archived bytes of a repeated-key file.
void BM_GetAbsentKeyAmongRepeats(benchmark::State& state) {
    auto blob = compile_text(repeated_key_text(state.range(0), false));
    if (!blob.ok()) {
        state.SkipWithError("compile failed");
        return;
    }
    const auto bytes = archive_blob(*blob);
    if (!bytes.ok()) {
        state.SkipWithError("archive failed");
        return;
    }
    auto reader = ArchiveReader::open(*bytes);
    if (!reader.ok()) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<std::string> absent;
    for (int i = 0; i < 4096; ++i) absent.push_back("absent" + std::to_string(i));
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& key : absent) found += reader->get(key).has_value() ? 1 : 0;
        if (found != 0) state.SkipWithError("an absent key was found");
        benchmark::DoNotOptimize(found);
    }
    count_gets(state, absent.size());
}
BENCHMARK(BM_GetAbsentKeyAmongRepeats)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
