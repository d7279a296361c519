// Throughput of a whole evaluation (Pipeline::process) on generated documents
// of 1 MB and 10 MB, to see the cost grow linearly with the text:
//   Flat:  only `key = "value"` assignments (the shape of a JSON object of strings);
//   Dotted: the document of bench_python.py, dotted keys under 97 sections and
//          quoted values of about 45 bytes (keys and values too long to be
//          stored inline in a Text);
//   Mixed: mostly flat assignments, with type aliases, schemas whose fields the
//          document fills (so the field checks run), inline objects and lists.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "pipeline/mod/pipeline.h"

namespace {

std::string make_flat(std::size_t target_bytes) {
    std::string text;
    text.reserve(target_bytes + 64);
    for (std::size_t i = 0; text.size() < target_bytes; ++i) {
        const std::string n = std::to_string(i);
        text += "key_" + n + " = \"value " + n + "\"\n";
    }
    return text;
}

std::string make_dotted(std::size_t target_bytes) {
    std::string text;
    text.reserve(target_bytes + 128);
    char key[64];
    for (std::size_t i = 0; text.size() < target_bytes; ++i) {
        std::snprintf(key, sizeof key, "section_%zu.setting_%07zu", i % 97, i);
        text += key;
        text += " = \"value number " + std::to_string(i) + " of the benchmark document\"\n";
    }
    return text;
}

std::string make_mixed(std::size_t target_bytes) {
    std::string text;
    text.reserve(target_bytes + 256);
    text += "@type Port = i32\n@type Name = string\n@type Tags = list<string>\n";
    text += "@schema Server { host: Name, port: Port, tags*: Tags }\n";
    text += "@schema Point { x: f64, y: f64, z*: f64 }\n";
    text += "host = \"main.local\"\nport = 8080\n";
    for (std::size_t i = 0; text.size() < target_bytes; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 25) {
            case 0: text += "# section " + n + "\n"; break;
            case 3: text += "@type Alias" + n + " = Port\n"; break;
            case 5: text += "server_" + n + " = { host = \"db" + n + ".local\", port = 5432 }\n"; break;
            case 10: text += "weights_" + n + " = [1.5, 2.25, -3e2, 4, " + n + "]\n"; break;
            case 15: text += "x = " + n + ".5\n"; break;
            case 20: text += "names_" + n + " = [alpha, beta, gamma]\n"; break;
            default:
                if (i % 3 == 0) {
                    text += "app.feature_" + n + ".enabled = true\n";
                } else {
                    text += "key_" + n + " = \"value " + n + "\"\n";
                }
        }
    }
    text += "y = 2\n";
    return text;
}

void run(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto result = qiml::Pipeline().process(text);
        if (!result.ok()) {
            state.SkipWithError(result.error().front().short_message().c_str());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ProcessFlat(benchmark::State& state) {
    const std::string text = make_flat(static_cast<std::size_t>(state.range(0)) << 20);
    run(state, text);
}
BENCHMARK(BM_ProcessFlat)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ProcessDotted(benchmark::State& state) {
    const std::string text = make_dotted(static_cast<std::size_t>(state.range(0)) << 20);
    run(state, text);
}
BENCHMARK(BM_ProcessDotted)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ProcessMixed(benchmark::State& state) {
    const std::string text = make_mixed(static_cast<std::size_t>(state.range(0)) << 20);
    run(state, text);
}
BENCHMARK(BM_ProcessMixed)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
