// Validation cost of built-in types, per value: what the evaluation pays for
// each key typed by a schema field.
#include <benchmark/benchmark.h>

#include <string>

#include "pipeline/execution_descriptor/execution_context.h"
#include "types_qim/mod.h"

namespace {

using namespace qiml;
using namespace qiml::types_qim;

const ExecutionContext& context() {
    static const ExecutionContext instance("inline");
    return instance;
}

// The type resolved once, as a caller holding it would.
void validate_resolved(benchmark::State& state, const char* path, const char* value) {
    auto type = resolve_builtin_view(path);
    if (!type.ok()) {
        state.SkipWithError("type does not resolve");
        return;
    }
    const TypeQIM& checker = as_type_qim(type.value());
    for (auto _ : state) {
        Status status = checker.validate(value, context());
        benchmark::DoNotOptimize(status);
    }
}

// Resolution and validation together, as a per-key check does it.
void resolve_and_validate(benchmark::State& state, const char* path, const char* value) {
    for (auto _ : state) {
        auto type = resolve_builtin_view(path);
        Status status = as_type_qim(type.value()).validate(value, context());
        benchmark::DoNotOptimize(status);
    }
}

// The owned form: one heap object per resolution.
void resolve_owned_and_validate(benchmark::State& state, const char* path, const char* value) {
    for (auto _ : state) {
        auto type = resolve_builtin(path);
        Status status = type.value()->validate(value, context());
        benchmark::DoNotOptimize(status);
    }
}

constexpr const char* kMatrix = "1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 12.5, -3.25, 7.0, 1.0";

void invalid_i32(benchmark::State& state) {
    const PrimitiveType i32(PrimitiveType::I32);
    for (auto _ : state) {
        Status status = i32.validate("forty-two", context());
        benchmark::DoNotOptimize(status);
    }
}

}  // namespace

BENCHMARK_CAPTURE(validate_resolved, i32, "i32", "-1234567");
BENCHMARK_CAPTURE(validate_resolved, f64, "f64", "6.02214076e23");
BENCHMARK_CAPTURE(validate_resolved, matrix4x4, "math::matrix4x4", kMatrix);
BENCHMARK_CAPTURE(validate_resolved, color, "color", "#ff000080");
BENCHMARK_CAPTURE(validate_resolved, datetime, "time::datetime", "2024-03-24T14:30:00");
BENCHMARK_CAPTURE(validate_resolved, unit, "physics::kilogramPerCubicMeter", "997.05");
BENCHMARK_CAPTURE(validate_resolved, list_i32_8, "list<i32>", "[1, 2, 3, 4, 5, 6, 7, 8]");
BENCHMARK_CAPTURE(resolve_and_validate, i32, "i32", "-1234567");
BENCHMARK_CAPTURE(resolve_and_validate, f64, "f64", "6.02214076e23");
BENCHMARK_CAPTURE(resolve_and_validate, matrix4x4, "math::matrix4x4", kMatrix);
BENCHMARK_CAPTURE(resolve_and_validate, unit, "physics::kilogramPerCubicMeter", "997.05");
BENCHMARK_CAPTURE(resolve_owned_and_validate, i32, "i32", "-1234567");
BENCHMARK_CAPTURE(resolve_owned_and_validate, unit, "physics::kilogramPerCubicMeter", "997.05");
BENCHMARK(invalid_i32);
