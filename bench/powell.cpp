// Powell minimisation of a weighing-style fit: the loads of k axles crossing a bridge at
// known times, fitted to a noisy strain signal of 500 samples built from a triangular
// influence line, from a start of equal loads, with unit directions (as the weighing fits
// call it) and in coordinate mode. Reports the evaluations of the objective per fit.
#include "math/Powell.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int samples = 500;

float influence(float t) // triangle over 60 samples, peak 1 at 30
{
    const float d = std::fabs(t - 30.0f);
    return d < 30.0f ? 1.0f - d / 30.0f : 0.0f;
}

class AxleFit {
public:
    explicit AxleFit(int axles)
    {
        std::mt19937 gen(99);
        std::uniform_real_distribution<float> load(40.0f, 110.0f);
        std::normal_distribution<float> noise(0.0f, 0.5f);
        for (int i = 0; i < axles; ++i)
            positions_.push_back(100.0f + 35.0f * static_cast<float>(i));
        std::vector<float> loads(static_cast<size_t>(axles));
        for (auto& l : loads)
            l = load(gen);
        signal_ = model(loads);
        for (auto& s : signal_)
            s += noise(gen);
    }

    float operator()(const std::vector<float>& loads, const int&)
    {
        ++evaluations;
        const auto m = model(loads);
        float sum = 0.0f;
        for (size_t t = 0; t < m.size(); ++t)
            sum += (m[t] - signal_[t]) * (m[t] - signal_[t]);
        return sum;
    }

    long evaluations = 0;

private:
    std::vector<float> model(const std::vector<float>& loads) const
    {
        std::vector<float> m(samples, 0.0f);
        for (size_t a = 0; a < loads.size(); ++a)
            for (int t = 0; t < samples; ++t)
                m[static_cast<size_t>(t)] += loads[a] * influence(static_cast<float>(t) - positions_[a]);
        return m;
    }

    std::vector<float> positions_;
    std::vector<float> signal_;
};

void BM_powell(benchmark::State& state)
{
    const int axles = static_cast<int>(state.range(0));
    const bool coordinates = state.range(1) != 0;
    AxleFit fit(axles);
    std::vector<std::vector<float>> xi(static_cast<size_t>(axles), std::vector<float>(static_cast<size_t>(axles), 0.0f));
    for (int i = 0; i < axles; ++i)
        xi[static_cast<size_t>(i)][static_cast<size_t>(i)] = 1.0f;
    long fits = 0;
    for (auto _ : state) {
        std::vector<float> p(static_cast<size_t>(axles), 70.0f);
        int iter = 0;
        float fret = 0.0f;
        Powell<AxleFit> powell;
        powell.powell(fit, p, xi, 1e-6f, 2e-4f, iter, fret, coordinates);
        benchmark::DoNotOptimize(fret);
        ++fits;
    }
    state.counters["evaluations_per_fit"] = static_cast<double>(fit.evaluations) / static_cast<double>(fits);
}

} // namespace

BENCHMARK(BM_powell)->ArgsProduct({{2, 5, 8, 12}, {0, 1}})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
