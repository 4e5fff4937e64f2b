// Per-pixel reduction of one long trace against the floor of that work.
//
// 1,843,200 samples (an hour at 512 Hz) into 1,000 pixel columns. The floor is the
// smallest and the largest value of every column in one vectorised pass
// (column_floor.h), the least any drawing of all samples has to do.
//
// Reduction reports x_floor: its fastest pass over the fastest floor pass, the two
// timed in turn in the same loop. The aim is at most 3.
#include "components/ureduction.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <vector>

#include "column_floor.h"
#include "seconds.h"

namespace {

constexpr int kSamples = 1843200;
constexpr int kColumns = 1000;

const std::vector<float>& Samples()
{
    static const std::vector<float> samples = [] {
        std::vector<float> s(kSamples);
        for (int i = 0; i < kSamples; ++i)
            s[i] = static_cast<float>(std::sin(i * 0.001) * 3.0 + std::sin(i * 0.37) * 0.2);
        return s;
    }();
    return samples;
}

float Floor()
{
    static std::vector<float> extremes;
    return ColumnFloor(std::span<const std::vector<float>>(&Samples(), 1), 0, kSamples, kColumns, extremes);
}

void Reduce(TSimpleReduction& reduction)
{
    const std::vector<float>& samples = Samples();
    reduction.Reset();
    reduction.Init(0, kSamples, kColumns);
    for (int i = 0; i < kSamples; ++i)
        reduction.Add(i, samples[i]);
    benchmark::DoNotOptimize(reduction.GetYMax());
}

void FloorPass(benchmark::State& state)
{
    Samples();
    for (auto _ : state)
        benchmark::DoNotOptimize(Floor());
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void Reduction(benchmark::State& state)
{
    Samples();
    TSimpleReduction reduction;
    double floor = 1e300;
    double reduced = 1e300;
    for (auto _ : state) {
        floor = std::min(floor, ThreadSeconds([] { benchmark::DoNotOptimize(Floor()); }));
        reduced = std::min(reduced, ThreadSeconds([&] { Reduce(reduction); }));
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.counters["x_floor"] = reduced / floor;
}

BENCHMARK(FloorPass)->Unit(benchmark::kMillisecond);
BENCHMARK(Reduction)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
