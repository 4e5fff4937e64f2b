// Forward real transform of n = 2^10 .. 2^20 samples: realft against FFTW's single-precision
// real-to-complex transform (a planned, measured FFTW plan), when FFTW is available.
// Each iteration restores the input first, in both benchmarks alike.
// BM_realft reports the counter fftw_ratio = realft time / FFTW time, measured in one run.
#include "math/FFT.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

// Seconds per FFTW transform, averaged over at least 0.2 s of calls.
double fftw_seconds_per_call(size_t n, const std::vector<float>& input)
{
    FftwTransform fftw(n);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    size_t calls = 0;
    double elapsed = 0.0;
    do {
        for (int i = 0; i < 16; ++i)
            fftw.run(input);
        calls += 16;
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < 0.2);
    return elapsed / static_cast<double>(calls);
}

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

void BM_realft(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto input = signal(n);
    std::vector<float> data(n);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    for (auto _ : state) {
        std::memcpy(data.data(), input.data(), sizeof(float) * n);
        realft(data, static_cast<uint32_t>(n), 1);
        benchmark::DoNotOptimize(data.data());
    }
    const double own = std::chrono::duration<double>(clock::now() - start).count() /
                       static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
#ifdef ORV_HAVE_FFTW
    state.counters["fftw_ratio"] = own / fftw_seconds_per_call(n, input);
#else
    (void)own;
#endif
}
BENCHMARK(BM_realft)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);

} // namespace

BENCHMARK_MAIN();
