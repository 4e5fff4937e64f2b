// Forward real transform of n = 2^10 .. 2^20 samples: realft against FFTW's single-precision
// real-to-complex transform (a planned, measured FFTW plan), when FFTW is available.
// Each iteration restores the input first, in both benchmarks alike.
// BM_realft_vs_fftw runs the two in turn in every iteration and reports the counter
// fftw_ratio = realft time / FFTW time; --benchmark_min_time governs how long.
#include "math/FFT.h"
#include "seconds.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#ifdef ORV_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

std::vector<float> signal(size_t n)
{
    std::mt19937 gen(12345);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(gen);
    return v;
}

#ifdef ORV_HAVE_FFTW
// FFTW's real-to-complex transform of n samples, out of place.
class FftwTransform {
public:
    explicit FftwTransform(size_t n)
        : n_(n),
          in_(static_cast<float*>(fftwf_malloc(sizeof(float) * n))),
          out_(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1))))
    {
        plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in_, out_, FFTW_MEASURE);
    }
    ~FftwTransform()
    {
        fftwf_destroy_plan(plan_);
        fftwf_free(in_);
        fftwf_free(out_);
    }
    FftwTransform(const FftwTransform&) = delete;
    FftwTransform& operator=(const FftwTransform&) = delete;

    void run(const std::vector<float>& input)
    {
        std::memcpy(in_, input.data(), sizeof(float) * n_);
        fftwf_execute(plan_);
        benchmark::DoNotOptimize(out_);
    }

private:
    size_t n_;
    float* in_;
    fftwf_complex* out_;
    fftwf_plan plan_;
};

void BM_fftw(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto input = signal(n);
    FftwTransform fftw(n);
    for (auto _ : state)
        fftw.run(input);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_fftw)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);
#endif

// One realft call on a fresh copy of the input.
void run_realft(std::vector<float>& data, const std::vector<float>& input)
{
    std::memcpy(data.data(), input.data(), sizeof(float) * input.size());
    realft(data, static_cast<uint32_t>(input.size()), 1);
    benchmark::DoNotOptimize(data.data());
}

void BM_realft(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto input = signal(n);
    std::vector<float> data(n);
    for (auto _ : state)
        run_realft(data, input);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_realft)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);

#ifdef ORV_HAVE_FFTW
// realft and FFTW in turn within every iteration, each timed on its own: the counter
// fftw_ratio = realft time / FFTW time, both measured under the same load.
void BM_realft_vs_fftw(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto input = signal(n);
    std::vector<float> data(n);
    FftwTransform fftw(n);
    double own = 0.0;
    double reference = 0.0;
    for (auto _ : state) {
        own += Seconds([&] { run_realft(data, input); });
        reference += Seconds([&] { fftw.run(input); });
    }
    state.counters["fftw_ratio"] = own / reference;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_realft_vs_fftw)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);
#endif

} // namespace

BENCHMARK_MAIN();
