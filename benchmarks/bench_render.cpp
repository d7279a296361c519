// The renderer's view of a large source: indexing its lines (done once per
// text, at its first rendering) and rendering errors that quote its lines.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "error/qiml_error.h"
#include "error/render_context.h"
#include "error/source_index.h"

namespace {

constexpr int kLines = 100000;

// Assignments with a type alias every 100 lines; every tenth line ends in a
// carriage return before its line feed.
const std::string& source() {
    static const std::string text = [] {
        std::string out;
        for (int i = 0; i < kLines; ++i) {
            const std::string n = std::to_string(i);
            out += i % 100 == 0 ? "@type alias" + n + " = i32" : "section.item" + n + " = value " + n;
            out += i % 10 == 0 ? "\r\n" : "\n";
        }
        return out;
    }();
    return text;
}

void BM_SourceIndex(benchmark::State& state) {
    const std::string& text = source();
    for (auto _ : state) {
        qiml::SourceIndex index(text);
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SourceIndex)->Unit(benchmark::kMillisecond);

// One scan to the last line, as source_line does without an index.
void BM_SourceLineScan(benchmark::State& state) {
    const std::string& text = source();
    for (auto _ : state) {
        auto line = qiml::source_line(text, kLines);
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SourceLineScan)->Unit(benchmark::kMillisecond);

// Rendering errors against a context that is set anew each time, so every
// rendering pays for indexing the text once.
void BM_RenderAfterContextChange(benchmark::State& state) {
    const std::string& text = source();
    for (auto _ : state) {
        qiml::set_error_render_context("bench", text);
        qiml::QimlError error(qiml::ParseError{kLines, "section.item99999", "bench"});
        std::string report = error.render_compiler_style();
        benchmark::DoNotOptimize(report);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RenderAfterContextChange)->Unit(benchmark::kMillisecond);

// Renders a parse error of each text on the first line of `line`, with
// `line` set anew as the document, so that its searches start afresh.
void render_every_error(const std::string& line, const std::vector<std::string>& texts) {
    qiml::set_error_render_context("bench", line);
    for (const std::string& text : texts) {
        std::string report = qiml::QimlError(qiml::ParseError{1, text, "bench"}).render_compiler_style();
        benchmark::DoNotOptimize(report);
    }
}

// Every error of one long line rendered, each caret's text far out in the line:
// distinct texts that share a long prefix. The context is set anew each time,
// so the line's searches start afresh.
void BM_RenderManyErrorsOnOneLongLine(benchmark::State& state) {
    const auto errors = static_cast<int>(state.range(0));
    std::string line = "k = " + std::string(200000, 'x') + ", ";
    std::vector<std::string> texts;
    for (int i = 0; i < errors; ++i) {
        texts.push_back("@" + std::string(40, 'p') + std::to_string(i));
        line += texts.back() + " ";
    }
    for (auto _ : state) render_every_error(line, texts);
    state.SetItemsProcessed(state.iterations() * errors);
}
BENCHMARK(BM_RenderManyErrorsOnOneLongLine)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Every error of one long line of unknown directives "@<name>" rendered. Near
// names are 48 'a's with 'b's at a different few of the offsets that eight
// evenly spaced four-byte pieces of "@<name>" leave out, so that each text
// shares every such piece with every other; the control has random names.
void BM_RenderErrorsOfALineOfNearNames(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const bool near = state.range(1) != 0;
    constexpr std::size_t kName = 48;
    const std::size_t unsampled[] = {3, 4, 9, 10, 15, 16, 17, 22, 23, 28, 29, 30, 35, 36, 41, 42, 43};
    std::mt19937 random(3);
    std::string line;
    std::vector<std::string> texts;
    for (std::uint32_t set = 1; line.size() < bytes; ++set) {
        std::string name(kName, 'a');
        for (std::size_t i = 0; i < kName; ++i) {
            if (!near) name[i] = static_cast<char>('a' + random() % 26);
        }
        for (std::size_t i = 0; near && i < std::size(unsampled); ++i) {
            if (set >> i & 1) name[unsampled[i]] = 'b';
        }
        texts.push_back("@" + name);
        line += texts.back() + " ";
    }
    for (auto _ : state) render_every_error(line, texts);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_RenderErrorsOfALineOfNearNames)
    ->ArgNames({"bytes", "near"})
    ->ArgsProduct({{1 << 20, 2 << 20, 4 << 20}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
