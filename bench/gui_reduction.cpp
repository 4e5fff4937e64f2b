// Per-pixel reduction of one long trace against one plain pass over the same samples.
//
// 1,843,200 samples (an hour at 512 Hz) into 1,000 pixel columns. The plain pass adds
// every sample in order, the least any drawing of all samples has to do.
//
// Reduction reports x_plain_pass: its fastest pass over the fastest plain pass, the
// two timed in turn in the same loop. The aim is at most 3.
#include "components/ureduction.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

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

double PlainPass()
{
    double sum = 0;
    for (float v : Samples())
        sum += v;
    return sum;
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

void PlainPass(benchmark::State& state)
{
    Samples();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainPass());
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void Reduction(benchmark::State& state)
{
    Samples();
    TSimpleReduction reduction;
    double plain = 1e300;
    double reduced = 1e300;
    for (auto _ : state) {
        plain = std::min(plain, Seconds([] { benchmark::DoNotOptimize(PlainPass()); }));
        reduced = std::min(reduced, Seconds([&] { Reduce(reduction); }));
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.counters["x_plain_pass"] = reduced / plain;
}

BENCHMARK(PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(Reduction)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
