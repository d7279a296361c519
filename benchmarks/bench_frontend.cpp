// Front-end throughput on a generated 10 MB document: mostly flat
// assignments, some inline objects and lists, comments and directives.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "pipeline/lexer/default_lexer.h"
#include "pipeline/parser/default_parser.h"
#include "pipeline/validator/default_validator.h"

namespace {

std::string make_document(std::size_t target_bytes) {
    std::string text;
    text.reserve(target_bytes + 256);
    text += "@import shared.qiml\n@schema Server { host: string, port: i32, tags*: list<string> }\n";
    for (std::size_t i = 0; text.size() < target_bytes; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 20) {
            case 0: text += "# section " + n + ": generated settings\n"; break;
            case 5: text += "server_" + n + " = { host = \"db" + n + ".local\", port = 5432, debug = false }\n"; break;
            case 10: text += "weights_" + n + " = [1.5, 2.25, -3e2, 4, " + n + "]\n"; break;
            case 15: text += "service.name_" + n + " = \"api gateway " + n + "\" # trailing note\n"; break;
            default:
                if (i % 3 == 0) {
                    text += "app.feature_" + n + ".enabled = true\n";
                } else {
                    text += "key_" + n + " = value_" + n + "\n";
                }
        }
    }
    return text;
}

const std::string& document() {
    static const std::string text = make_document(10u << 20);
    return text;
}

void BM_Tokenize(benchmark::State& state) {
    const std::string& text = document();
    const qiml::DefaultLexer lexer;
    for (auto _ : state) {
        auto tokens = lexer.tokenize(text);
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_TokenizeAndParse(benchmark::State& state) {
    const std::string& text = document();
    const qiml::DefaultLexer lexer;
    const qiml::DefaultParser parser;
    for (auto _ : state) {
        auto tokens = lexer.tokenize(text);
        auto out = parser.parse_with_recovery(tokens.value());
        if (!out.errors.empty()) state.SkipWithError("unexpected parse error");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TokenizeAndParse)->Unit(benchmark::kMillisecond);

void BM_Validate(benchmark::State& state) {
    const std::string& text = document();
    auto tokens = qiml::DefaultLexer().tokenize(text);
    auto out = qiml::DefaultParser().parse_with_recovery(tokens.value());
    const qiml::DefaultValidator validator;
    for (auto _ : state) {
        auto tasks = validator.validate(out.ast);
        benchmark::DoNotOptimize(tasks);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);

// Inputs where recovery resumes inside text already walked: the time must
// grow linearly with the size (compare the 1x and 4x rows).
std::string make_rewalk_document(int kind, std::size_t segments) {
    std::string text;
    switch (kind) {
        case 0:  // list tails re-entered from each resume point
            text = "a = [ ";
            for (std::size_t i = 0; i < segments; ++i) text += "{}, b = [ x, ";
            text += "\n";
            break;
        case 1:  // braced literals of failed statements spanning the rest
            for (std::size_t i = 0; i < segments; ++i) text += "a = [{\n";
            for (std::size_t i = 0; i < segments; ++i) text += "}";
            text += "\n";
            break;
        default:  // keys retried from each resume point
            for (std::size_t i = 0; i < segments; ++i) text += "a } ";
            text += "= ,\n";
            break;
    }
    return text;
}

void BM_ParseRewalks(benchmark::State& state) {
    const std::string text =
        make_rewalk_document(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    auto tokens = qiml::DefaultLexer().tokenize(text);
    const qiml::DefaultParser parser;
    for (auto _ : state) {
        auto out = parser.parse_with_recovery(tokens.value());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseRewalks)
    ->ArgsProduct({{0, 1, 2}, {25000, 100000, 400000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
