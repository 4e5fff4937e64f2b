// Per-pixel reduction of one long trace against one plain pass over the same samples.
//
// 1,843,200 samples (an hour at 512 Hz) into 1,000 pixel columns. The plain pass adds
// every sample in order, the least any drawing of all samples has to do. The aim is a
// reduction at most three times as long as the plain pass.
#include "components/ureduction.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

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

void PlainPass(benchmark::State& state)
{
    const std::vector<float>& samples = Samples();
    for (auto _ : state) {
        double sum = 0;
        for (float v : samples)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void Reduction(benchmark::State& state)
{
    const std::vector<float>& samples = Samples();
    TSimpleReduction reduction;
    for (auto _ : state) {
        reduction.Reset();
        reduction.Init(0, kSamples, kColumns);
        for (int i = 0; i < kSamples; ++i)
            reduction.Add(i, samples[i]);
        benchmark::DoNotOptimize(reduction.GetYMax());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

BENCHMARK(PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(Reduction)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
